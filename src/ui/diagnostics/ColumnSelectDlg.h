// ColumnSelectDlg: the bar-chart control panel beside the bar-chart view.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::ui {

class CColumnNormalDlg;

class ColumnSelectDlg : public CPageDlg {
  Q_OBJECT

 public:
  enum Control : int {
    kStart = 1000,
    kStop = 1001,
    kDraw = 1012,
    kTouchEn = 1528,
  };

  ColumnSelectDlg(CTouchDevice* device, QWidget* parent);

  void SetView(CColumnNormalDlg* view) { view_ = view; }

  void OnStart();  // "开始"
  void OnStop();   // "停止"
  void OnDraw();   // "画图"
  // Alt+G: inverts "TouchEN" and sends it to the frame.
  void ToggleTouchEn();

  int CheckTouchEn() const { return checkTouchEn_; }

 private:
  CTouchDevice* device_;
  CColumnNormalDlg* view_ = nullptr;
  int checkTouchEn_ = 1;
};

}  // namespace ostrel::ui
