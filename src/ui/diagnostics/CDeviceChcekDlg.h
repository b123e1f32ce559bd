// CDeviceChcekDlg: the full-screen device check: the four sides of the lamp frame with the
// device information and the verdict. An owned pop-up of the main window, hidden until used.
#pragma once

#include <atomic>

#include "ui/diagnostics/CTestViewBaseDlg.h"

class QDialog;

namespace ostrel::ui {

class CMybutton;

class CDeviceChcekDlg : public CTestViewBaseDlg {
  Q_OBJECT

 public:
  enum Control : int {
    kDraw = 1058,
    kInitPower = 1059,
    kStart = 1060,
    kStop = 1061,
    kDetect = 1062
  };

  CDeviceChcekDlg(CTouchDevice& device, QWidget* owner);
  ~CDeviceChcekDlg() override;

  // Shows the check over the whole screen.
  void Open();

  void OnStart();      // "开始"
  void OnStop();       // "停止"
  void OnInitPower();  // "初始化"
  void OnDetect();     // "检测"
  void OnDraw();       // "画图"
  // Escape and double-click: stop, then hide.
  void Leave();

  int Detect() const { return detect_; }
  CMybutton* Button(int control) const;
  // The worker draws and ticks only while this is set.
  static std::atomic<int>& Running();

 protected:
  void Cycle() override;
  void OnLeftDoubleClick(QPoint where) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PlaceButtons();
  QSize Screen() const;

  CMybutton* buttons_[5] = {};
  int detect_ = 0;
};

}  // namespace ostrel::ui
