/*
 * Watches udev for hidraw devices being added or removed and passes each event and its node path
 * to the callback on a thread of its own. Start creates the udev context and monitor, plus an
 * eventfd that the thread polls next to the monitor socket. Inject queues events for that thread
 * to deliver in order, and Wake writes to the eventfd to interrupt poll. Stop sets stopping_ under
 * the queue mutex, wakes and joins the thread, then frees everything; any events still queued are
 * dropped.
 */
#include "platform/hotplug_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ostrel {

int HotplugEventForAction(const char* action) {
  if (action == nullptr) return 0;
  if (std::strcmp(action, "add") == 0) return kHotplugArrival;
  if (std::strcmp(action, "remove") == 0) return kHotplugRemoval;
  return 0;
}

HotplugMonitor::HotplugMonitor(HotplugCallback callback) : callback_(std::move(callback)) {}

HotplugMonitor::~HotplugMonitor() {
  Stop();
}

// A failed udev setup is not fatal: error_ keeps the reason and the thread still runs on the
// eventfd alone, delivering only injected events.
bool HotplugMonitor::Start() {
  if (running_) return Listening();
  error_.clear();
  stopping_ = false;

  udev_ = udev_new();
  if (udev_ == nullptr) {
    error_ = "udev: cannot create a context";
  } else {
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr) {
      error_ = std::string("udev monitor: ") + std::strerror(errno);
    } else if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
               udev_monitor_enable_receiving(monitor_) < 0) {
      error_ = std::string("udev monitor: cannot listen: ") + std::strerror(errno);
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
  }

  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    if (error_.empty()) error_ = std::string("eventfd: ") + std::strerror(errno);
    // Stop frees whatever udev parts were created before the eventfd failed.
    Stop();
    return false;
  }
  running_ = true;
  thread_ = std::thread([this] { Loop(); });
  return Listening();
}

void HotplugMonitor::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(queueMutex_);
      stopping_ = true;
    }
    // From the callback the loop ends once it returns; the owner joins it later.
    if (thread_.get_id() == std::this_thread::get_id()) return;
    Wake();
    thread_.join();
  }
  {
    std::lock_guard lock(queueMutex_);
    running_ = false;
    injected_.clear();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
  }
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  monitor_ = nullptr;
  if (udev_ != nullptr) udev_unref(udev_);
  udev_ = nullptr;
}

void HotplugMonitor::Inject(int event, const std::string& path) {
  {
    std::lock_guard lock(queueMutex_);
    // Before Start or after Stop, the callback runs on the caller's thread instead of being
    // queued.
    if (running_ && !stopping_) {
      injected_.emplace_back(event, path);
      Wake();
      return;
    }
  }
  if (callback_) callback_(event, path);
}

void HotplugMonitor::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  // A full counter still wakes the loop, so a failed write loses nothing.
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void HotplugMonitor::Loop() {
  // Slot 1 stays at -1 without a monitor, and count then keeps poll to the eventfd alone.
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {-1, POLLIN, 0}};
  nfds_t count = 1;
  if (monitor_ != nullptr) {
    fds[1].fd = udev_monitor_get_fd(monitor_);
    count = 2;
  }
  while (!stopping_) {
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Checked again after poll so that the wake sent by Stop delivers nothing more.
    if (stopping_) break;
    if (fds[0].revents & POLLIN) {
      std::uint64_t value = 0;
      // Reading resets the eventfd counter, so several Wake calls lead to one drain that empties
      // the whole queue.
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
      DrainInjected();
    }
    if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) DrainUdev();
  }
}

void HotplugMonitor::DrainInjected() {
  for (;;) {
    std::pair<int, std::string> next;
    {
      std::lock_guard lock(queueMutex_);
      // Each event is popped under the lock but the callback runs outside it, so the callback can
      // call Inject or Stop without deadlocking.
      if (injected_.empty() || stopping_) return;
      next = std::move(injected_.front());
      injected_.pop_front();
    }
    if (callback_) callback_(next.first, next.second);
  }
}

void HotplugMonitor::DrainUdev() {
  while (!stopping_) {
    udev_device* dev = udev_monitor_receive_device(monitor_);
    if (dev == nullptr) return;
    // Actions other than add and remove map to 0 and are skipped below.
    const int event = HotplugEventForAction(udev_device_get_action(dev));
    // On removal sysfs is gone already; the node name travels in the event itself.
    std::string path;
    if (const char* node = udev_device_get_devnode(dev)) {
      path = node;
    } else if (const char* name = udev_device_get_sysname(dev)) {
      path = std::string("/dev/") + name;
    }
    // The path was copied into a string first because the device is released here, before the
    // callback runs.
    udev_device_unref(dev);
    if (event != 0 && !path.empty() && callback_) callback_(event, path);
  }
}

}  // namespace ostrel
