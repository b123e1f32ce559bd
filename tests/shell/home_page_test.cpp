// The home page against the virtual frame: detection, removal and arrival, the boot-loader
// timer and the hardware-check rule.
#include "shell/home_page.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "link/commands.h"
#include "link/errors.h"
#include "platform/hotplug_monitor.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel {
namespace {

struct RecordingHost : HomePageHost {
  int timerStarts = 0;
  int timerStops = 0;
  int repaints = 0;
  int deviceCheckHides = 0;
  std::string chords;
  void StartTimer(int id, int periodMs) override {
    EXPECT_EQ(id, 1);
    EXPECT_EQ(periodMs, 1000);
    ++timerStarts;
  }
  void StopTimer(int id) override {
    EXPECT_EQ(id, 1);
    ++timerStops;
  }
  void Repaint() override { ++repaints; }
  void HideDeviceCheckView() override { ++deviceCheckHides; }
  void SendAltChord(char letter) override { chords += letter; }
};

// Lets a test put another frame on the bus behind the same link.
class SwitchTransport : public HidTransport {
 public:
  void Use(std::shared_ptr<HidTransport> t) {
    std::lock_guard lock(mutex_);
    current_ = std::move(t);
  }
  std::vector<HidDeviceEntry> Enumerate() override { return Current()->Enumerate(); }
  OpenResult Open(const std::string& path) override { return Current()->Open(path); }
  std::string Describe() const override { return "switch"; }

 private:
  std::shared_ptr<HidTransport> Current() {
    std::lock_guard lock(mutex_);
    return current_;
  }
  std::mutex mutex_;
  std::shared_ptr<HidTransport> current_;
};

vf::FrameProfile Profile(const std::string& nameOrJson) {
  vf::FrameProfile p;
  std::string error;
  if (nameOrJson.front() == '{') {
    EXPECT_TRUE(vf::ParseProfileJson(nameOrJson, p, &error)) << error;
  } else {
    EXPECT_TRUE(vf::BuiltInProfile(nameOrJson, p)) << nameOrJson;
  }
  return p;
}

std::shared_ptr<vf::VirtualFrame> MakeFrame(const vf::FrameProfile& profile,
                                            const std::string& appPath = "virtual:Frame-1") {
  vf::FrameOptions o;
  o.appPath = appPath;
  o.loaderPath = "virtual:Loader-1";
  o.timings.restartDrop = std::chrono::milliseconds(1);
  o.timings.loaderAppear = std::chrono::milliseconds(1);
  o.timings.appAppear = std::chrono::milliseconds(1);
  return std::make_shared<vf::VirtualFrame>(profile, o);
}

struct HomeRig {
  std::shared_ptr<SwitchTransport> bus = std::make_shared<SwitchTransport>();
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
  std::unique_ptr<CBootLoader> loader;
  RecordingHost host;
  std::vector<int> connectionChanges;
  std::unique_ptr<HomePage> page;

  explicit HomeRig(const std::string& profile = "4401") {
    PutOnBus(MakeFrame(Profile(profile)));
    link = std::make_unique<CHidLink>(testing::TestLinkOptions(bus));
    device = std::make_unique<CTouchDevice>(*link);
    loader = std::make_unique<CBootLoader>(*link);
    page = std::make_unique<HomePage>(*device, *loader, host);
    page->SetConnectionChanged([this](int c) { connectionChanges.push_back(c); });
  }
  void PutOnBus(std::shared_ptr<vf::VirtualFrame> f) {
    frame = std::move(f);
    bus->Use(std::make_shared<vf::VirtualTransport>(frame));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) page->OnTimer();
  }
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(HomePage, DetectionFillsTheInformationTable) {
  HomeRig rig;
  rig.page->Detect();

  const HomeView v = rig.page->View();
  EXPECT_TRUE(v.connected);
  EXPECT_EQ(v.statusPicture, kHomeConnectedPicture);
  EXPECT_FALSE(v.downloadRequest);
  EXPECT_EQ(rig.connectionChanges, std::vector<int>{1});
  EXPECT_GE(rig.host.repaints, 1);
  EXPECT_EQ(rig.host.timerStarts, 0) << "a connected frame needs no loader timer";

  const vf::FrameProfile p = rig.frame->Running();
  ASSERT_EQ(v.informationRows.size(), 9u) << "4401 has the factory time row";
  EXPECT_EQ(v.informationRows[0].label, "Model");
  EXPECT_EQ(v.informationRows[0].value, p.model);
  EXPECT_EQ(v.informationRows[1].value.rfind("4401 | ", 0), 0u) << v.informationRows[1].value;
  EXPECT_EQ(v.informationRows[8].label, "Factory Time");
  EXPECT_EQ(v.informationRows[8].value, p.factoryTime);
  EXPECT_EQ(v.informationClosingLine, 523);
  EXPECT_TRUE(v.hardwareCheckShown);
  EXPECT_EQ(rig.page->Info().devicePath, "virtual:Frame-1");
}

TEST(HomePage, NoFrameLeavesThePageNotConnected) {
  HomeRig rig;
  rig.frame->Unplug();
  rig.page->Detect();
  const HomeView v = rig.page->View();
  EXPECT_FALSE(v.connected);
  EXPECT_EQ(v.statusPicture, kHomeDisconnectedPicture);
  EXPECT_TRUE(v.informationRows.empty());
  EXPECT_FALSE(v.downloadRequest);
  EXPECT_FALSE(v.hardwareCheckShown);
  EXPECT_EQ(rig.host.timerStarts, 0) << "the loader query failed too";
  EXPECT_EQ(rig.connectionChanges, std::vector<int>{0});
}

TEST(HomePage, UnplugThenReplug) {
  HomeRig rig;
  rig.page->Detect();
  ASSERT_TRUE(rig.page->Connected());
  ASSERT_TRUE(rig.link->IsOpen());

  rig.frame->Unplug();
  rig.page->OnDeviceChange(kDeviceRemoveComplete, Upper(rig.page->Info().devicePath));
  EXPECT_FALSE(rig.page->Connected());
  EXPECT_FALSE(rig.page->View().hardwareCheckShown);
  EXPECT_TRUE(rig.page->View().informationRows.empty());
  EXPECT_EQ(rig.host.deviceCheckHides, 1);
  EXPECT_EQ(rig.connectionChanges, (std::vector<int>{1, 0}));
  EXPECT_FALSE(rig.link->IsOpen()) << "the link lets go of the removed frame";
  EXPECT_EQ(rig.link->Counters().drops, 1u);

  rig.frame->Replug();
  rig.page->OnDeviceChange(kDeviceArrival, "/dev/whatever");
  EXPECT_TRUE(rig.page->Connected());
  EXPECT_FALSE(rig.page->View().informationRows.empty());
  EXPECT_EQ(rig.connectionChanges, (std::vector<int>{1, 0, 1}));
}

TEST(HomePage, EventsThatAreNotOurRemovalAreIgnored) {
  struct Case {
    int event;
    std::string path;
  };
  for (const Case& c :
       {Case{kDeviceRemoveComplete, "virtual:frame-2"},
        Case{kDeviceRemoveComplete, "virtual:frame-1x"}, Case{kDeviceRemoveComplete, ""},
        Case{0x8001, "virtual:frame-1"}, Case{0x0007, "virtual:Frame-1"}}) {
    HomeRig rig;
    rig.page->Detect();
    rig.page->OnDeviceChange(c.event, c.path);
    EXPECT_TRUE(rig.page->Connected()) << c.event << " " << c.path;
    EXPECT_TRUE(rig.link->IsOpen()) << c.event << " " << c.path;
    EXPECT_EQ(rig.host.deviceCheckHides, 0);
    EXPECT_EQ(rig.connectionChanges, std::vector<int>{1});
  }
}

TEST(HomePage, RemovalBeforeAnyFrameWasSeenChangesNothing) {
  HomeRig rig;
  rig.frame->Unplug();
  rig.page->Detect();
  rig.page->OnDeviceChange(kDeviceRemoveComplete, "");
  rig.page->OnDeviceChange(kDeviceRemoveComplete, "/dev/hidraw0");
  EXPECT_EQ(rig.host.deviceCheckHides, 0);
  EXPECT_EQ(rig.connectionChanges, std::vector<int>{0});
}

TEST(HomePage, BootLoaderFrameAsksForDownloadAfterFiveTicks) {
  HomeRig rig("bootloader");
  rig.page->Detect();
  EXPECT_FALSE(rig.page->Connected());
  EXPECT_TRUE(rig.page->TimerRunning());
  EXPECT_EQ(rig.host.timerStarts, 1);
  EXPECT_EQ(rig.page->Loader().productId, 0xFFFF);
  EXPECT_EQ(rig.page->Loader().devicePath, "virtual:Loader-1");

  rig.Ticks(4);
  EXPECT_FALSE(rig.page->View().downloadRequest) << "not before the fifth tick";
  EXPECT_TRUE(rig.page->View().informationRows.empty());
  EXPECT_EQ(rig.host.timerStops, 0);

  rig.Ticks(1);
  const HomeView v = rig.page->View();
  EXPECT_TRUE(v.downloadRequest);
  EXPECT_TRUE(v.informationRows.empty()) << "the table stays empty";
  ASSERT_EQ(v.downloadRows.size(), 3u);
  EXPECT_EQ(v.downloadRows[0].value, "BootLoader");
  EXPECT_EQ(v.downloadRows[1].value, "1809");
  EXPECT_EQ(v.downloadRows[2].value, "1101 | FFFF");
  EXPECT_FALSE(rig.page->TimerRunning());
  EXPECT_EQ(rig.host.timerStops, 1);
  EXPECT_EQ(rig.page->TickCount(), 0);

  // A new detection starts with the flag clear; the request returns five ticks later.
  rig.page->Detect();
  EXPECT_FALSE(rig.page->View().downloadRequest);
  EXPECT_TRUE(rig.page->TimerRunning());
  rig.Ticks(4);
  EXPECT_FALSE(rig.page->View().downloadRequest);
  rig.Ticks(1);
  EXPECT_TRUE(rig.page->View().downloadRequest);
}

TEST(HomePage, DetectionWithinTheFiveTicksClearsTheFlag) {
  HomeRig rig("bootloader");
  rig.page->Detect();
  rig.Ticks(2);
  // The counter runs on across detections, so the fifth tick of the first one decides.
  rig.page->Detect();
  rig.Ticks(2);
  EXPECT_FALSE(rig.page->View().downloadRequest);
  rig.Ticks(1);
  EXPECT_TRUE(rig.page->View().downloadRequest);
}

TEST(HomePage, FrameLeavingItsLoaderBeforeTheFifthTickGetsNoDownloadRequest) {
  HomeRig rig;
  // A frame restarted into its loader, waiting there long enough for the detection.
  vf::FrameTimings t;
  t.restartDrop = std::chrono::milliseconds(1);
  t.loaderAppear = std::chrono::milliseconds(1);
  t.loaderWindow = std::chrono::hours(1);
  t.appAppear = std::chrono::milliseconds(1);
  rig.frame->SetTimings(t);
  RestartFrame(*rig.device);
  for (int i = 0; i < 500 && rig.frame->Mode() != vf::FrameMode::kBootLoader; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 500 && !rig.frame->Present(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(rig.frame->Mode(), vf::FrameMode::kBootLoader);

  rig.page->Detect();
  ASSERT_FALSE(rig.page->Connected());
  ASSERT_TRUE(rig.page->TimerRunning());
  rig.Ticks(3);

  rig.frame->Unplug();
  rig.page->OnDeviceChange(kDeviceRemoveComplete, "virtual:loader-1");
  rig.frame->Replug();
  rig.page->OnDeviceChange(kDeviceArrival, "virtual:Frame-1");
  ASSERT_TRUE(rig.page->Connected());
  rig.Ticks(2);
  EXPECT_FALSE(rig.page->View().downloadRequest);
  EXPECT_FALSE(rig.page->TimerRunning());
}

TEST(HomePage, RemovalOfTheLoaderCountsAsRemoval) {
  HomeRig rig("bootloader");
  rig.page->Detect();
  rig.Ticks(5);
  ASSERT_TRUE(rig.page->View().downloadRequest);
  rig.page->OnDeviceChange(kDeviceRemoveComplete, "VIRTUAL:LOADER-1");
  EXPECT_FALSE(rig.page->View().downloadRequest);
  EXPECT_FALSE(rig.link->IsOpen());
  EXPECT_EQ(rig.host.deviceCheckHides, 1);
}

TEST(HomePage, HardwareCheckFromVersion4300) {
  struct Case {
    const char* version;
    bool shown;
  };
  for (const Case c : {Case{"4299", false}, Case{"4300", true}, Case{"4099", false}}) {
    HomeRig rig(std::string(R"({"base": "4401", "version": ")") + c.version + "\"}");
    rig.page->Detect();
    ASSERT_TRUE(rig.page->Connected()) << c.version;
    EXPECT_EQ(rig.page->View().hardwareCheckShown, c.shown) << c.version;
  }
}

TEST(HomePage, HardwareCheckStaysForALowerVersionAndGoesWithAFailedDetection) {
  HomeRig rig(R"({"base": "4401", "version": "4300"})");
  rig.page->Detect();
  ASSERT_TRUE(rig.page->HardwareCheckShown());

  rig.frame->Unplug();
  rig.page->OnDeviceChange(kDeviceRemoveComplete, "virtual:frame-1");
  rig.PutOnBus(MakeFrame(Profile(R"({"base": "4401", "version": "4299"})"), "virtual:frame-2"));
  rig.page->OnDeviceChange(kDeviceArrival, "virtual:frame-2");
  ASSERT_TRUE(rig.page->Connected());
  EXPECT_EQ(VersionNumber(rig.page->Info()), 4299);
  EXPECT_FALSE(rig.page->HardwareCheckShown()) << "the removal hid it";

  // Shown by a 4300 detection, then a 4299 detection: it stays.
  rig.PutOnBus(MakeFrame(Profile(R"({"base": "4401", "version": "4300"})"), "virtual:frame-3"));
  rig.link->DropDevice();
  rig.page->Detect();
  ASSERT_TRUE(rig.page->HardwareCheckShown());
  rig.PutOnBus(MakeFrame(Profile(R"({"base": "4401", "version": "4299"})"), "virtual:frame-4"));
  rig.link->DropDevice();
  rig.page->Detect();
  ASSERT_EQ(VersionNumber(rig.page->Info()), 4299);
  EXPECT_TRUE(rig.page->HardwareCheckShown());

  rig.frame->Unplug();
  rig.page->Detect();
  EXPECT_FALSE(rig.page->HardwareCheckShown()) << "a failed detection hides it";
}

// The route a window uses: bus changes of the frame raise hotplug events on the monitor's
// thread; the window hands them to the page on its own thread.
class BusToMonitor : public vf::FrameListener {
 public:
  explicit BusToMonitor(HotplugMonitor& monitor) : monitor_(monitor) {}
  void OnReport(const Report&) override {}
  void OnBusChange(bool present, const HidDeviceEntry& entry) override {
    monitor_.Inject(present ? kHotplugArrival : kHotplugRemoval, entry.path);
  }

 private:
  HotplugMonitor& monitor_;
};

class EventQueue {
 public:
  HotplugCallback Callback() {
    return [this](int event, const std::string& path) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(event, path);
      ready_.notify_all();
    };
  }
  // The next event, or {0, ""} when none came before a generous deadline.
  std::pair<int, std::string> Next() {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, std::chrono::seconds(10), [&] { return !events_.empty(); })) {
      return {0, ""};
    }
    auto e = events_.front();
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<int, std::string>> events_;
};

TEST(HomePage, BusChangesReachThePageThroughTheHotplugMonitor) {
  HomeRig rig;
  EventQueue queue;
  HotplugMonitor monitor(queue.Callback());
  monitor.Start();
  ASSERT_TRUE(monitor.Running()) << monitor.Error();
  BusToMonitor listener(monitor);
  rig.frame->AddListener(&listener);

  rig.page->Detect();
  ASSERT_TRUE(rig.page->Connected());

  rig.frame->Unplug();
  auto [event, path] = queue.Next();
  EXPECT_EQ(event, kHotplugRemoval);
  rig.page->OnDeviceChange(event, path);
  EXPECT_FALSE(rig.page->Connected());
  EXPECT_FALSE(rig.link->IsOpen());

  rig.frame->Replug();
  std::tie(event, path) = queue.Next();
  EXPECT_EQ(event, kHotplugArrival);
  rig.page->OnDeviceChange(event, path);
  EXPECT_TRUE(rig.page->Connected());

  rig.frame->RemoveListener(&listener);
  monitor.Stop();
}

TEST(HomePage, HardwareCheckHandsOverThroughAltD) {
  HomeRig rig;
  rig.page->OnHardwareCheck();
  EXPECT_EQ(rig.host.chords, "D");
}

}  // namespace
}  // namespace ostrel
