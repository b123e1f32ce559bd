// ColumnSelectDlg: the control panel of the signal page: scan direction, what to show, and
// the buttons that start, stop and drive the bar-chart view beside it.
#pragma once

#include <QBasicTimer>
#include <QRect>

#include "diagnostics/scan_selection.h"
#include "ui/shell/CPageDlg.h"

class QAbstractButton;
class QCheckBox;
class QRadioButton;

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::ui {

class CColumnNormalDlg;
class CMybutton;

class ColumnSelectDlg : public CPageDlg {
  Q_OBJECT

 public:
  enum Control : int {
    kStart = 1000,
    kStop = 1001,
    kInitPower = 1003,
    kDraw = 1012,
    kAutoTest = 1063,
    kValue = 1500,
    kFluctuation = 1501,
    kPower = 1502,
    kStandard = 1503,
    kLedOn = 1504,
    kShowAll = 1527,
    kTouchEn = 1528,
    kForward2 = 2000,
    kMiddle = 2001,
    kBehind2 = 2002,
    kForward1 = 2028,
    kBehind1 = 2029,
  };

  ColumnSelectDlg(CTouchDevice* device, QWidget* parent);

  void SetView(CColumnNormalDlg* view) { view_ = view; }

  void OnStart();      // "开始"
  void OnStop();       // "停止"
  void OnDraw();       // "画图"
  void OnInitPower();  // "初始化"
  void OnAutoTest();   // "AutoTest"
  void OnShowAll();    // "ShowAll"
  void OnLedOn();      // "LED_ON"
  void OnTouchEn();    // "TouchEN"
  // Alt+G: inverts "TouchEN" and sends it to the frame.
  void ToggleTouchEn();

  bool Running() const { return running_ != 0; }
  int CheckTouchEn() const { return checkTouchEn_; }
  int AutoTest() const { return autoTest_; }
  const ScanSelection& Selection() const { return selection_; }
  CMybutton* Button(int control) const;
  QAbstractButton* Box(int control) const;

 protected:
  void PaintPage(QPainter& painter) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  // The data exchange of the original dialog: controls into members and back.
  void ReadControls();
  void WriteControls();
  void OnModeRadio();
  void OnDisplayBox();
  void Recolour();

  CTouchDevice* device_;
  CColumnNormalDlg* view_ = nullptr;
  ScanSelection selection_;
  int radioIndex_ = kModeMiddle;
  int checkValue_ = 1;
  int checkFluctuation_ = 0;
  int checkPower_ = 1;
  int checkStandard_ = 0;
  int checkLedOn_ = 1;
  int checkShowAll_ = 0;
  int checkTouchEn_ = 1;
  int autoTest_ = 0;
  int running_ = 0;
};

}  // namespace ostrel::ui
