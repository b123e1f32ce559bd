// DeviceCheckControl: the device check's buttons without the window: what "开始", "停止",
// "初始化", "检测", "画图" and leaving do to its scan and to the frame (where the buttons sit is
// device_check_layout.h).
#pragma once

#include <array>
#include <atomic>

namespace ostrel {

class CTouchDevice;
class SignalScan;

class DeviceCheckHost {
 public:
  virtual ~DeviceCheckHost() = default;
  virtual void SetStartEnabled(bool enabled) = 0;
  // The buttons move with the geometry.
  virtual void PlaceButtons() = 0;
  virtual void OpenDrawingTest() = 0;
  virtual void Hide() = 0;
};

// Control numbers of the device check's buttons.
enum DeviceCheckControlId : int {
  kCheckDraw = 1058,
  kCheckInitPower = 1059,
  kCheckStart = 1060,
  kCheckStop = 1061,
  kCheckDetect = 1062,
};

class DeviceCheckControl {
 public:
  static constexpr int kButtonWidth = 128;
  static constexpr int kButtonHeight = 34;

  DeviceCheckControl(CTouchDevice& device, SignalScan& scan, DeviceCheckHost& host)
      : device_(device), scan_(scan), host_(host) {}

  // `deviceCheckRunning`: the worker draws and ticks only while it is set.
  static std::atomic<int>& Running();

  // The check is opened over a screen of this size: geometry, then the buttons.
  void Open(int screenWidth, int screenHeight);

  void OnStart(int screenWidth, int screenHeight);
  // Also asks the worker to drop the session's picture, so the next opening starts empty.
  void OnStop();
  void OnInitPower();
  void OnDetect();
  void OnDraw();
  // Escape and double-click: stop, then hide.
  void Leave();

  int Detect() const { return detect_; }

 private:
  void SetUpGeometry(int screenWidth, int screenHeight);

  CTouchDevice& device_;
  SignalScan& scan_;
  DeviceCheckHost& host_;
  int detect_ = 0;
};

}  // namespace ostrel
