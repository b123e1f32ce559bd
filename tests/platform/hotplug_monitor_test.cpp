// The hotplug monitor without udevd: injected events, start and stop.
#include "platform/hotplug_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

struct Event {
  int code;
  std::string path;
  std::thread::id thread;
  // Equality ignores the thread, so expected events built with a default thread id still compare
  // equal. Threads are checked separately.
  bool operator==(const Event& o) const { return code == o.code && path == o.path; }
};

// Records every callback invocation under a mutex and wakes any waiter, so tests can read events
// from their own thread.
class Collector {
 public:
  HotplugCallback Callback() {
    return [this](int code, const std::string& path) {
      std::lock_guard lock(mutex_);
      // The calling thread is recorded so tests can tell delivery on the monitor thread from
      // direct delivery.
      events_.push_back({code, path, std::this_thread::get_id()});
      changed_.notify_all();
    };
  }
  // The events once `n` have come, or what came before a generous deadline (a hang guard).
  std::vector<Event> WaitFor(std::size_t n) {
    std::unique_lock lock(mutex_);
    // If fewer than n events arrive within 10 seconds, the partial list is returned, so the
    // following comparison fails instead of hanging.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= n; });
    return events_;
  }
  std::vector<Event> Now() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

TEST(HotplugMonitor, UdevActionsMapToEventCodes) {
  struct Case {
    const char* action;
    int event;
  };
  for (const Case c :
       {Case{"add", kHotplugArrival}, Case{"remove", kHotplugRemoval}, Case{"change", 0},
        Case{"bind", 0}, Case{"unbind", 0}, Case{"", 0}, Case{"Add", 0}, Case{nullptr, 0}}) {
    // Only the exact lowercase actions "add" and "remove" map to codes. Any other text, including
    // "Add", the empty string and null, gives 0.
    EXPECT_EQ(HotplugEventForAction(c.action), c.event) << (c.action ? c.action : "(null)");
  }
}

TEST(HotplugMonitor, InjectedEventsArriveInOrderOnTheMonitorThread) {
  Collector got;
  HotplugMonitor monitor(got.Callback());
  // Without udevd the subscription may still succeed (it only hears nothing); either way the
  // thread runs and injected events come through it.
  const bool listening = monitor.Start();
  // Start's result must match Listening, and Error must be empty exactly when it listens. In both
  // cases the thread must run.
  EXPECT_EQ(listening, monitor.Listening());
  EXPECT_EQ(listening, monitor.Error().empty()) << monitor.Error();
  ASSERT_TRUE(monitor.Running()) << monitor.Error();

  monitor.Inject(kHotplugArrival, "/dev/hidraw3");
  monitor.Inject(kHotplugRemoval, "/dev/hidraw3");
  monitor.Inject(kHotplugArrival, "/dev/hidraw4");
  const std::vector<Event> events = got.WaitFor(3);
  const std::vector<Event> expected = {{kHotplugArrival, "/dev/hidraw3", {}},
                                       {kHotplugRemoval, "/dev/hidraw3", {}},
                                       {kHotplugArrival, "/dev/hidraw4", {}}};
  EXPECT_EQ(events, expected);
  // Every event must have come through the monitor's own thread, not the test's.
  for (const Event& e : events) EXPECT_NE(e.thread, std::this_thread::get_id());
}

TEST(HotplugMonitor, WithoutAThreadInjectedEventsAreDeliveredAtOnce) {
  Collector got;
  HotplugMonitor monitor(got.Callback());
  // Before Start, Inject calls the callback on the caller's thread, so Now() sees the event
  // immediately without waiting.
  monitor.Inject(kHotplugRemoval, "virtual:frame-1");
  const std::vector<Event> events = got.Now();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{kHotplugRemoval, "virtual:frame-1", {}}));
  EXPECT_EQ(events[0].thread, std::this_thread::get_id());

  monitor.Start();
  monitor.Stop();
  EXPECT_FALSE(monitor.Running());
  monitor.Inject(kHotplugArrival, "virtual:frame-1");
  EXPECT_EQ(got.Now().size(), 2u) << "after Stop, injection is direct again";
}

TEST(HotplugMonitor, StartAndStopRepeatedlyWithoutUdevd) {
  Collector got;
  for (int round = 0; round < 20; ++round) {
    HotplugMonitor monitor(got.Callback());
    monitor.Start();
    // Even rounds inject before stopping, so Stop is exercised both with and without a queued
    // event. Each round uses a fresh monitor sharing one collector.
    if (round % 2 == 0) monitor.Inject(kHotplugArrival, "/dev/hidraw" + std::to_string(round));
    monitor.Stop();
    monitor.Stop();  // a second stop is harmless
    EXPECT_FALSE(monitor.Running());
  }
  // A second Start on a running monitor keeps the one thread.
  HotplugMonitor monitor(got.Callback());
  monitor.Start();
  monitor.Start();
  EXPECT_TRUE(monitor.Running());
}

TEST(HotplugMonitor, StopFromTheCallbackDoesNotDeadlock) {
  std::mutex m;
  std::condition_variable cv;
  bool called = false;
  HotplugMonitor* self = nullptr;
  HotplugMonitor monitor([&](int, const std::string&) {
    // The callback runs on the monitor thread and stops its own monitor from there. self is
    // assigned before Start, so it is set by the time any event arrives.
    self->Stop();
    std::lock_guard lock(m);
    called = true;
    cv.notify_all();
  });
  self = &monitor;
  monitor.Start();
  monitor.Inject(kHotplugArrival, "/dev/hidraw0");
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return called; }));
  lock.unlock();
  monitor.Inject(kHotplugArrival, "/dev/hidraw1");  // stopping: not queued behind a dead loop
}

}  // namespace
}  // namespace ostrel
