// HotplugMonitor: arrival and removal of hidraw devices, heard from udev on a thread of its
// own, plus injected events for places where no udevd runs (tests, the virtual frame).
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

struct udev;
struct udev_monitor;

namespace ostrel {

// The event codes the home page understands.
inline constexpr int kHotplugArrival = 0x8000;
inline constexpr int kHotplugRemoval = 0x8004;

// The event code of a udev action: "add" and "remove" count, everything else is 0.
int HotplugEventForAction(const char* action);

// Called with the event code and the device node ("/dev/hidraw3").
using HotplugCallback = std::function<void(int event, const std::string& path)>;

class HotplugMonitor {
 public:
  explicit HotplugMonitor(HotplugCallback callback);
  ~HotplugMonitor();
  HotplugMonitor(const HotplugMonitor&) = delete;
  HotplugMonitor& operator=(const HotplugMonitor&) = delete;

  // Subscribes to udev and starts the thread. Call it before the first enumeration, so that a
  // device plugged in meanwhile is not missed. False, with Error() set, when udev cannot be
  // listened to; injected events are delivered all the same.
  bool Start();
  // Stops and joins the thread; events still queued are dropped. Not from the callback.
  void Stop();

  // Delivers the event as if udev had sent it: on the monitor thread when it runs (in order
  // with udev's events), else at once on the calling thread.
  void Inject(int event, const std::string& path);

  bool Running() const { return running_.load(); }
  bool Listening() const { return monitor_ != nullptr; }
  const std::string& Error() const { return error_; }

 private:
  void Loop();
  void DrainUdev();
  void DrainInjected();
  void Wake();

  HotplugCallback callback_;
  std::string error_;
  ::udev* udev_ = nullptr;
  ::udev_monitor* monitor_ = nullptr;
  int wakeFd_ = -1;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
  std::mutex queueMutex_;
  std::deque<std::pair<int, std::string>> injected_;
  std::thread thread_;
};

}  // namespace ostrel
