// ColumnSelectDlg: the control panel of the signal page: scan direction, what to show, and
// the buttons that start, stop and drive the bar-chart view beside it.
#pragma once

#include <QBasicTimer>
#include <QRect>

#include "diagnostics/signal_panel.h"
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

class ColumnSelectDlg : public CPageDlg, private SignalPanelHost {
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

  void SetView(CColumnNormalDlg* view);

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

  const SignalPanel& Panel() const { return panel_; }
  bool Running() const { return panel_.Running(); }
  int CheckTouchEn() const { return panel_.Controls().checkTouchEn; }
  CMybutton* Button(int control) const;
  QAbstractButton* Box(int control) const;

 protected:
  void PaintPage(QPainter& painter) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // SignalPanelHost
  void SetStartEnabled(bool enabled) override;
  void OpenDrawingTest() override;
  void Pause(std::chrono::milliseconds ms) override;

  void CreateControls();
  // Runs a handler of the panel between copying the boxes in and back out, as the original
  // dialog's data exchange did.
  void Run(void (SignalPanel::*handler)());
  void ReadControls();
  void WriteControls();
  void Recolour();

  SignalPanel panel_;
  CColumnNormalDlg* view_ = nullptr;
};

}  // namespace ostrel::ui
