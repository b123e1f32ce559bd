// HomePage: the home page without its window. It detects the frame, keeps what the page
// shows, follows the frame's removal and arrival and notices a frame stuck in its boot loader.
// The window forwards clicks, timer ticks and device events and paints from View().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/boot_loader.h"
#include "link/device_info.h"
#include "link/touch_device.h"
#include "shell/home_table.h"

namespace ostrel {

// Device-change event codes as the main window hands them on.
inline constexpr int kDeviceArrival = 0x8000;
inline constexpr int kDeviceRemoveComplete = 0x8004;

// Picture numbers of the home page's status icon.
inline constexpr int kHomeConnectedPicture = 502;
inline constexpr int kHomeDisconnectedPicture = 503;

inline constexpr int kHomeTimerId = 1;
inline constexpr int kHomeTimerPeriodMs = 1000;

// What the page needs from its window.
class HomePageHost {
 public:
  virtual ~HomePageHost() = default;
  virtual void StartTimer(int id, int periodMs) = 0;
  virtual void StopTimer(int id) = 0;
  virtual void Repaint() = 0;
  // The full-screen device check view is stopped and hidden when the frame goes away, so its
  // worker does not go on polling a frame that has gone.
  virtual void HideDeviceCheckView() = 0;
  // "硬件检测" hands over to the bar-chart test through the main window's Alt+D.
  virtual void SendAltChord(char letter) = 0;
};

struct HomeView {
  bool connected = false;
  int statusPicture = kHomeDisconnectedPicture;
  bool hardwareCheckShown = false;
  // Information table, only when connected.
  std::vector<HomeRow> informationRows;
  int informationClosingLine = 0;
  // Download request, only when the boot-loader flag is set.
  bool downloadRequest = false;
  std::vector<HomeRow> downloadRows;
};

class HomePage {
 public:
  HomePage(CTouchDevice& device, CBootLoader& loader, HomePageHost& host)
      : device_(device), loader_(loader), host_(host) {}

  // Installed by the main window before the first detection.
  void SetConnectionChanged(std::function<void(int)> callback) {
    connectionChanged_ = std::move(callback);
  }

  // "重新检测": also run when the page is shown and on arrival.
  void Detect();
  // Timer 1.
  void OnTimer();
  // Every device event of the main window; only arrival and removal count.
  void OnDeviceChange(int event, const std::string& path);
  // "硬件检测".
  void OnHardwareCheck();

  HomeView View() const;

  bool Connected() const { return connected_; }
  bool BootLoaderFlag() const { return bootLoaderFlag_; }
  bool HardwareCheckShown() const { return hardwareCheckShown_; }
  bool TimerRunning() const { return timerRunning_; }
  int TickCount() const { return tickCount_; }
  const DeviceInfo& Info() const { return info_; }
  const LoaderIdentity& Loader() const { return loaderIdentity_; }

 private:
  bool IsOurDevice(const std::string& path) const;
  void StartTimer();
  void StopTimer();

  CTouchDevice& device_;
  CBootLoader& loader_;
  HomePageHost& host_;
  std::function<void(int)> connectionChanged_;

  DeviceInfo info_;
  LoaderIdentity loaderIdentity_;
  bool connected_ = false;
  bool bootLoaderFlag_ = false;
  bool hardwareCheckShown_ = false;
  bool timerRunning_ = false;
  // Not reset by a detection: a detection within the five ticks keeps counting on.
  int tickCount_ = 0;
};

}  // namespace ostrel
