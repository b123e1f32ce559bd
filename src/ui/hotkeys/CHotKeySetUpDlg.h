// CHotKeySetUpDlg: the "快捷键" page. Its fields hold the zone counts and the gap, its buttons
// run HotkeyPage's actions, and it paints the preview of the two zone columns with the zone
// whose hotkey fired last. It owns the hidden position calibration view.
#pragma once

#include <QSize>
#include <functional>

#include "hotkeys/hotkey_page.h"
#include "ui/shell/CPageDlg.h"

class QCheckBox;
class QLineEdit;

namespace ostrel::ui {

class CHotKeyCalDlg;

class CHotKeySetUpDlg : public CPageDlg, private HotkeyPageHost {
  Q_OBJECT

 public:
  enum Control : int {
    kApply = 1040,
    kLock = 1526,
    kLocate = 1039,
    kLoad = 1044,
    kSave = 1043,
    kEditKeys = 1076,
    kLeftLabel = 2066,
    kRightLabel = 2067,
    kGapLabel = 2073,
    kLeftCount = kLeftCountControl,
    kRightCount = kRightCountControl,
    kGap = kGapControl,
  };

  // The page paints a little wider than the main window's page rectangle.
  static constexpr QSize kPaintSize{1004, 584};

  // Installs the hotkey handler and reads the frame at once.
  CHotKeySetUpDlg(CTouchDevice& device, QWidget* parent);
  ~CHotKeySetUpDlg() override;

  // Reads the zones from the frame before the page is shown.
  void RefreshFromFrame();
  // A frame has gone (false) or has been found (true): the page forgets the old frame's fired
  // hotkey and shows the new frame; an open placing view waits for the frame or starts over.
  void FrameChanged(bool connected);

  const HotkeyPage& Page() const { return page_; }
  CHotKeyCalDlg* CalibrationView() const { return calibration_; }
  QWidget* Control(int id) const;

  // The page's questions answered by tests instead of boxes and file dialogs. A message is
  // handed over with its text; a file dialog returns the chosen path, empty for Cancel. Unset
  // functions show the real dialogs again.
  struct Prompts {
    std::function<void(const QString& text)> message;
    std::function<QString(const QString& proposedName)> saveFile;
    std::function<QString()> openFile;
  };
  static void SetPromptsForTests(Prompts prompts);

 protected:
  void PaintPage(QPainter& painter) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // HotkeyPageHost
  void PushControls() override;
  void RepaintPreview() override;
  void ShowFieldMessage(int control, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> AskSavePath(const std::string& fileName) override;
  std::optional<std::string> AskOpenPath() override;
  std::optional<ComboArray> EditCombos(int left, int right, const ComboArray& combos) override;
  void StartCalibration(int lock, int right, int left, int gapMm) override;

  void CreateControls();
  HotkeyPageControls ReadControlTexts() const;
  std::optional<std::string> AskPath(bool save, const QString& proposedName);

  HotkeyPage page_;
  CHotKeyCalDlg* calibration_ = nullptr;
  QLineEdit* left_ = nullptr;
  QLineEdit* right_ = nullptr;
  QLineEdit* gap_ = nullptr;
  QCheckBox* lock_ = nullptr;
};

}  // namespace ostrel::ui
