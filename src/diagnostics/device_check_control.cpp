/*
 * Drives the device check's scan from its buttons. Start and Stop flip the scan's flags and the
 * shared running flag, while init power and detect only set requests for the worker to act on.
 * Drawing and leaving both stop first.
 */
#include "diagnostics/device_check_control.h"

#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

// A function-local static, so every DeviceCheckControl shares this one flag.
std::atomic<int>& DeviceCheckControl::Running() {
  static std::atomic<int> running{0};
  return running;
}

void DeviceCheckControl::SetUpGeometry(int screenWidth, int screenHeight) {
  scan_.SetupDeviceCheck(screenWidth, screenHeight);
  host_.PlaceButtons();
}

void DeviceCheckControl::Open(int screenWidth, int screenHeight) {
  SetUpGeometry(screenWidth, screenHeight);
}

void DeviceCheckControl::OnStart(int screenWidth, int screenHeight) {
  SetUpGeometry(screenWidth, screenHeight);
  // When ShowAll fails, nothing starts and Start stays enabled.
  if (scan_.ApplyShowAll() != kOk) return;
  scan_.StartScan();
  scan_.started = 1;
  SetTouchEnable(device_, 1);
  Running() = 1;
  host_.SetStartEnabled(false);
}

void DeviceCheckControl::OnStop() {
  scan_.running = 0;
  scan_.ledOnRequest = 1;
  scan_.started = 0;
  Running() = 0;
  scan_.clearCheckRequest = 1;
  ProcessSignalVerdict().SetCode(kVerdictNone);
  host_.SetStartEnabled(true);
}

void DeviceCheckControl::OnInitPower() {
  scan_.initPowerRequest = 1;
}

void DeviceCheckControl::OnDetect() {
  // Toggles between 0 and 1; any nonzero value becomes 0.
  detect_ = detect_ != 0 ? 0 : 1;
  ProcessScanSelection().verdictEnabled = detect_;
  scan_.initPowerRequest = 1;
}

void DeviceCheckControl::OnDraw() {
  OnStop();
  host_.OpenDrawingTest();
}

void DeviceCheckControl::Leave() {
  OnStop();
  host_.Hide();
}

}  // namespace ostrel
