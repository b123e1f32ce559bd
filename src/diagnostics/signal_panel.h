// SignalPanel: the signal page's control panel without its window: the state of its boxes,
// its running flag and what each of its buttons and boxes does to the bar-chart view's scan
// and to the frame. The window copies its boxes into Controls() before a handler and back after.
#pragma once

#include <chrono>

#include "diagnostics/scan_selection.h"

namespace ostrel {

class CTouchDevice;
class SignalScan;

class SignalPanelHost {
 public:
  virtual ~SignalPanelHost() = default;
  virtual void SetStartEnabled(bool enabled) = 0;
  // "画图": the full-screen drawing test, modal.
  virtual void OpenDrawingTest() = 0;
  // The pause between the Stop and the Start of a ShowAll change.
  virtual void Pause(std::chrono::milliseconds ms) = 0;
};

// The panel's boxes; the radio group gives the scan mode.
struct PanelControls {
  int radioIndex = kModeMiddle;
  int checkValue = 1;
  int checkFluctuation = 0;
  int checkPower = 1;
  int checkStandard = 0;
  int checkLedOn = 1;
  int checkShowAll = 0;
  int checkTouchEn = 1;

  bool operator==(const PanelControls&) const = default;
};

class SignalPanel {
 public:
  static constexpr std::chrono::milliseconds kShowAllRestart{500};

  // `device` may be null (a panel without a frame sends nothing).
  SignalPanel(CTouchDevice* device, SignalPanelHost& host) : device_(device), host_(host) {}

  void SetView(SignalScan* scan) { view_ = scan; }

  PanelControls& Controls() { return controls_; }
  const PanelControls& Controls() const { return controls_; }

  void OnModeRadio();
  void OnDisplayBox();  // "Value", "Fluctuation", "Power", "Standard"
  void OnLedOn();
  void OnShowAll();
  void OnTouchEn();
  void OnStart();
  void OnStop();
  void OnInitPower();
  void OnAutoTest();
  void OnDraw();
  // Alt+G: inverts "TouchEN" and sends it.
  void ToggleTouchEn();

  bool Running() const { return running_ != 0; }
  // "AutoTest": the selection's verdict switch is the only copy, so every later hand-over of
  // the selection keeps it.
  int AutoTest() const { return selection_.verdictEnabled; }
  const ScanSelection& Selection() const { return selection_; }

 private:
  void CopyDisplayBoxes();
  void SendTouchEnable(int enable);

  CTouchDevice* device_;
  SignalPanelHost& host_;
  SignalScan* view_ = nullptr;
  PanelControls controls_;
  ScanSelection selection_;
  int running_ = 0;
};

}  // namespace ostrel
