// CDeviceSetUpDlg: the touch settings page behind "功能设置". Its controls forward each user
// change to TouchSettings, which sends it to the frame at once; the page shows what the
// settings hold and paints the captions and rules around the controls.
#pragma once

#include <QSize>
#include <functional>

#include "config/touch_settings.h"
#include "ui/shell/CPageDlg.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ostrel::ui {

class CDeviceSetUpDlg : public CPageDlg, private TouchSettingsHost {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kUpdateVid = 1053,
    kReverse = 1525,
    kLock = 1526,
    kHiddenCheck1 = 1529,
    kHiddenCheck2 = 1530,
    kRotation0 = 2007,
    kRotation90 = 2008,
    kRotation180 = 2009,
    kRotation270 = 2010,
    kModeMouse = 2011,
    kModeTouch = 2012,
    kModeMulti = 2013,
    kUartOff = 2014,
    kUart43 = 2015,
    kUartFct = 2016,
    kUart67 = 2017,
    kUartKm = 2018,
    kUartTq = 2019,
    kUartLt = 2030,
    kStatus = 2070,
    kVid = 2504,
    kPid = 2505,
    kUsbWidth = 3000,
    kUartWidth = 3001,
  };

  static constexpr QSize kPageSize{826, 584};
  // The page paints a little wider than it is.
  static constexpr QSize kPaintSize{829, 584};

  // Reads the frame's settings at once; `sendAltChord` brings the home page forward after the
  // USB ids changed.
  CDeviceSetUpDlg(CTouchDevice& device, std::function<void(char)> sendAltChord, QWidget* parent);

  // Reads everything again from the frame and shows it.
  void LoadSettingsFromFrame();

  const TouchSettings& Settings() const { return settings_; }
  // The control with this number, null when there is none.
  QWidget* Control(int id) const;

  // Answers the page's message boxes instead of showing them: given the text and caption, the
  // hook returns the QMessageBox::StandardButton pressed. An empty function shows them again.
  static void SetMessageBoxHookForTests(
      std::function<int(const QString& text, const QString& caption)> hook);

 protected:
  void PaintPage(QPainter& painter) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // TouchSettingsHost
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void SendAltChord(char letter) override;
  void PushControls() override;

  void CreateControls();
  void ConnectControls();
  // Copies the settings into the controls. The width lists and the id edits follow the frame
  // only on a load: between loads they hold what the user chose or typed.
  void WriteControls(bool includingLoadedValues);
  void OnUpdateVid();

  TouchSettings settings_;
  std::function<void(char)> sendAltChord_;
  bool loading_ = false;

  QButtonGroup* rotation_ = nullptr;
  QButtonGroup* touchMode_ = nullptr;
  QButtonGroup* uartMode_ = nullptr;
  QAbstractButton* reverse_ = nullptr;
  QAbstractButton* lock_ = nullptr;
  QComboBox* uartWidth_ = nullptr;
  QComboBox* usbWidth_ = nullptr;
  QLineEdit* vid_ = nullptr;
  QLineEdit* pid_ = nullptr;
  QAbstractButton* updateVid_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace ostrel::ui
