// CFirmConfDlg: the firmware configuration sub-page behind "固件配置". Its edits, radios and
// check box show one FirmConfig; FirmConfigPage reads it from the frame, writes it back
// ("导入到设备"), exports it ("导出到文件") and loads a FirmCfg file ("浏览"). The page forwards
// the buttons, hands the page model its controls' values and paints the captions and rules.
#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "config/firm_config_page.h"
#include "ui/shell/CPageDlg.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMessageBox;

namespace ostrel::ui {

class CMybutton;

class CFirmConfDlg : public CPageDlg, private FirmConfigPageHost {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kBrowse = 1004,
    kWrite = 1065,
    kExport = 1066,
    kReverse = 1525,
    kRotation0 = 2007,
    kRotation90 = 2008,
    kRotation180 = 2009,
    kRotation270 = 2010,
    kCalTwoPoint = 2011,
    kCalNinePoint = 2012,
    kUartOff = 2014,
    kUart43 = 2015,
    kUart67 = 2017,
    kFileName = 2071,
    kVid = 2504,
    kPid = 2505,
    kDeviceName = 2510,
    kPointNo = 2559,
  };

  static constexpr QSize kPageSize{826, 584};
  static constexpr QSize kPaintSize{829, 584};

  CFirmConfDlg(CTouchDevice& device, QWidget* parent);

  // Reads the frame's configuration into the page; false, after a box that says why, when the
  // frame has none to give, and the page stays as it was.
  bool LoadConfiguration();

  const FirmConfigPage& Page() const { return page_; }
  // The control with this number, null when there is none.
  QWidget* Control(int id) const;
  // The edit of a field (null for the radio groups and the check box).
  QLineEdit* FieldEdit(std::size_t field) const;

  // Tests answer the page's boxes and dialogs: the message hook gets text and caption; the
  // file hook gets whether a file is saved and the proposed name, and returns the path (empty:
  // cancelled). Empty functions show the real ones again.
  static void SetMessageBoxHookForTests(
      std::function<void(const QString& text, const QString& caption)> hook);
  static void SetFileDialogHookForTests(
      std::function<QString(bool save, const QString& proposedName)> hook);
  // The page's message box, not yet shown.
  static std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, const QString& caption,
                                                       ConfigMessageIcon icon, QWidget* parent);

 protected:
  void PaintPage(QPainter& painter) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // FirmConfigPageHost
  ConfigForm ReadControls() override;
  void PushControls() override;
  void ShowMessage(const std::string& text, const std::string& caption,
                   ConfigMessageIcon icon) override;
  std::string AskSavePath(const std::string& proposedName) override;
  std::string AskOpenPath() override;
  void FocusField(std::size_t field) override;

  void CreateControls();
  CMybutton* CreateButton(int id, const char* caption, const QRect& rect, int strip);

  FirmConfigPage page_;
  // Per field: its edit, or its radio group, or its check box.
  std::vector<QLineEdit*> edits_;
  std::vector<QButtonGroup*> groups_;
  std::vector<QAbstractButton*> checks_;
  QLabel* fileName_ = nullptr;
};

}  // namespace ostrel::ui
