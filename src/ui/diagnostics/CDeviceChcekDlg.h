// CDeviceChcekDlg: the full-screen device check: the four sides of the lamp frame with the
// device information and the verdict. An owned pop-up of the main window, hidden until used;
// DeviceCheckControl decides what its buttons do.
#pragma once

#include <atomic>

#include "diagnostics/device_check_control.h"
#include "ui/diagnostics/CTestViewBaseDlg.h"

namespace ostrel::ui {

class CMybutton;

class CDeviceChcekDlg : public CTestViewBaseDlg, private DeviceCheckHost {
  Q_OBJECT

 public:
  enum Control : int {
    kDraw = kCheckDraw,
    kInitPower = kCheckInitPower,
    kStart = kCheckStart,
    kStop = kCheckStop,
    kDetect = kCheckDetect,
  };

  CDeviceChcekDlg(CTouchDevice& device, QWidget* owner);
  ~CDeviceChcekDlg() override;

  // Shows the check over the whole screen, on its idle picture unless a session runs.
  void Open();

  void OnStart() { control_.OnStart(Screen().width(), Screen().height()); }
  // The stop actions; a check still shown goes back to its idle picture.
  void OnStop();
  void Leave() { control_.Leave(); }

  int Detect() const { return control_.Detect(); }
  CMybutton* Button(int control) const;
  static std::atomic<int>& Running() { return DeviceCheckControl::Running(); }

 protected:
  void Cycle() override;
  void OnLeftDoubleClick(QPoint where) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // DeviceCheckHost
  void SetStartEnabled(bool enabled) override;
  void PlaceButtons() override;
  void OpenDrawingTest() override;
  void Hide() override { hide(); }

  QSize Screen() const;
  void ShowIdlePicture();

  DeviceCheckControl control_;
};

}  // namespace ostrel::ui
