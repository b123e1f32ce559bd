// The hands on the built-in frame: bus changes come out as hotplug events, and a profile
// switch puts a different frame behind the same transport.
#include "app/virtual_frame_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "link/device_info.h"
#include "link/touch_device.h"
#include "platform/hotplug_monitor.h"
#include "support/link_fixture.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using testing::NamedProfile;
using testing::QuickFrameOptions;
using Event = std::pair<int, std::string>;

struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Event> events;

  void Add(int event, const std::string& path) {
    std::lock_guard lock(mutex);
    events.emplace_back(event, path);
    changed.notify_all();
  }
  // Waits until at least `n` events came.
  std::vector<Event> WaitFor(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    return events;
  }
};

struct ControlRig {
  EventLog log;
  VirtualFrameControl control{
      std::make_shared<vf::VirtualFrame>(NamedProfile("4401"), QuickFrameOptions()),
      QuickFrameOptions()};
  CHidLink link{testing::TestLinkOptions(control.Transport())};
  CTouchDevice device{link};

  ControlRig() {
    control.SetBusCallback([this](int e, const std::string& p) { log.Add(e, p); });
  }
  ~ControlRig() {
    control.SetBusCallback(nullptr);
    link.Shutdown();
  }
};

TEST(VirtualFrameControl, UnplugAndReplugAreRemovalAndArrival) {
  ControlRig rig;
  const std::string path = rig.control.Frame()->BusEntry().path;
  rig.control.Unplug();
  rig.control.Replug();
  const auto events = rig.log.WaitFor(2);
  EXPECT_EQ(events, (std::vector<Event>{{kHotplugRemoval, path}, {kHotplugArrival, path}}));
}

TEST(VirtualFrameControl, RestartPassesThroughTheBootLoader) {
  ControlRig rig;
  const std::string app = rig.control.Frame()->BusEntry().path;
  ASSERT_TRUE(rig.control.Restart());
  const auto events = rig.log.WaitFor(2);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], Event(kHotplugRemoval, app));
  EXPECT_EQ(events[1].first, kHotplugArrival);
  EXPECT_NE(events[1].second, app) << "the loader has a path of its own";
  EXPECT_FALSE(rig.control.Restart()) << "the loader is not restarted again";
}

TEST(VirtualFrameControl, ProfileSwitchChangesTheFrameBehindTheLink) {
  ControlRig rig;
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(rig.device, info), 0);
  ASSERT_EQ(VersionNumber(info), 4401);

  std::string error;
  ASSERT_TRUE(rig.control.SwitchProfile("4204", &error)) << error;
  const auto events = rig.log.WaitFor(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, kHotplugRemoval);
  EXPECT_EQ(events[1].first, kHotplugArrival);
  EXPECT_EQ(rig.control.Frame()->ProfileName(), "4204");

  // The open handle belonged to the old frame. As the home page does on the removal, the
  // device is dropped; the next request finds the new frame.
  rig.link.DropDevice();
  ASSERT_EQ(QueryDeviceInfo(rig.device, info), 0);
  EXPECT_EQ(VersionNumber(info), 4204);
}

// The touch output follows the frame on the bus, across a profile switch, and the frame's
// leaving is told as nullopt so that a held pointer can be let go.
TEST(VirtualFrameControl, TouchOutputOfTheCurrentFrameReachesTheCallback) {
  ControlRig rig;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<vf::TouchOutput>> seen;
  rig.control.SetTouchCallback([&](const std::optional<vf::TouchOutput>& o) {
    std::lock_guard lock(mutex);
    seen.push_back(o);
    changed.notify_all();
  });
  const auto waitFor = [&](auto done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(seen); });
  };
  const auto hasTouch = [](const auto& s) {
    return std::any_of(s.begin(), s.end(), [](const auto& o) { return o.has_value(); });
  };

  rig.control.Frame()->PutFinger({1000, 800});
  ASSERT_TRUE(waitFor(hasTouch));
  std::string error;
  ASSERT_TRUE(rig.control.SwitchProfile("large", &error)) << error;
  ASSERT_TRUE(waitFor([](const auto& s) {
    return std::any_of(s.begin(), s.end(), [](const auto& o) { return !o.has_value(); });
  })) << "the old frame left";
  {
    std::lock_guard lock(mutex);
    seen.clear();
  }
  rig.control.Frame()->PutFinger({500, 300});
  ASSERT_TRUE(waitFor(hasTouch)) << "the new frame's fingers arrive";
  rig.control.Frame()->LiftAllFingers();
  rig.control.SetTouchCallback(nullptr);
}

TEST(VirtualFrameControl, UnknownProfileLeavesTheFrameAlone) {
  ControlRig rig;
  const auto before = rig.control.Frame();
  std::string error;
  EXPECT_FALSE(rig.control.SwitchProfile("nosuch", &error));
  EXPECT_NE(error.find("nosuch"), std::string::npos);
  EXPECT_EQ(rig.control.Frame(), before);
  EXPECT_TRUE(before->Present());
  EXPECT_TRUE(rig.log.events.empty());
}

}  // namespace
}  // namespace ostrel
