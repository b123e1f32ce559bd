// `hotkeys` on virtual frames: the table shown, saved and loaded back into another frame, the
// files and frames that are refused, and `hotkeys watch` following the fingers of a frame
// served from this process.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"
#include "hostile_frame.h"
#include "virtualframe/frame_server.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

vf::FrameProfile Named(const std::string& name) {
  vf::FrameProfile p;
  EXPECT_TRUE(vf::BuiltInProfile(name, p)) << name;
  return p;
}

// A virtual frame of this process served on a socket, its fingers under the test's control.
class ServedFrameTest : public CliTest {
 protected:
  void Serve(const std::string& profile) {
    vf::FrameOptions options;
    options.manualTouchClock = true;
    frame_ = std::make_shared<vf::VirtualFrame>(Named(profile), options);
    server_ = std::make_unique<vf::VirtualFrameServer>(frame_);
    std::string error;
    ASSERT_TRUE(server_->Start(Path("frame.sock"), &error)) << error;
  }
  void TearDown() override {
    if (server_) server_->Stop();
    CliTest::TearDown();
  }
  std::string Where() const { return "socket:" + Path("frame.sock"); }

  void Tap(int zone) {
    const std::optional<vf::GlassPoint> at = frame_->HotkeyZonePoint(zone);
    ASSERT_TRUE(at) << "zone " << zone;
    const std::optional<int> id = frame_->PutFinger(*at);
    ASSERT_TRUE(id);
    frame_->AdvanceTouchClock(std::chrono::milliseconds(30));
    frame_->LiftFinger(*id);
    frame_->AdvanceTouchClock(std::chrono::milliseconds(20));
  }

  std::shared_ptr<vf::VirtualFrame> frame_;
  std::unique_ptr<vf::VirtualFrameServer> server_;
};

// Pumps the child's output until `done` holds (at most ten seconds).
bool PumpUntil(ChildProcess& child, const std::function<bool()>& done) {
  const auto deadline = Clock::now() + seconds(10);
  while (!done()) {
    if (Clock::now() > deadline || !child.Running()) return false;
    child.Pump(milliseconds(20));
  }
  return true;
}

TEST_F(CliTest, HotkeysShowsTheLockAndEveryEnabledZone) {
  ChildResult r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(LineStarting(r.out, "lock").find("off"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "zones").find("24 enabled"), std::string::npos) << r.out;
  const std::string first = LineStarting(r.out, "NO.00");
  EXPECT_TRUE(Contains(first, "Ctrl + C")) << r.out;
  EXPECT_TRUE(Contains(first, "(0,")) << "corners: " << first;
  EXPECT_TRUE(Contains(LineStarting(r.out, "NO.23"), "F11")) << r.out;
  EXPECT_TRUE(LineStarting(r.out, "NO.24").empty()) << "disabled zones are not listed";

  r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["connected"], true);
  EXPECT_EQ(doc["lock"], false);
  ASSERT_EQ(doc["zones"].size(), 24u);
  const json& zone0 = doc["zones"][0];
  EXPECT_EQ(zone0["zone"], 0);
  EXPECT_EQ(zone0["keys"], (json::parse(R"([{"index": 1, "code": 1, "name": "Ctrl"},
                             {"index": 17, "code": 6, "name": "C"}])")));
  EXPECT_EQ(zone0["topLeft"][0], 0);

  r = Ostrel({"--frame", "virtual:4099", "hotkeys"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(LineStarting(r.out, "lock").find("not supported"), std::string::npos) << r.out;
  EXPECT_NE(LineStarting(r.out, "zones").find("0 enabled"), std::string::npos) << r.out;

  r = Ostrel({"--frame", "socket:" + Path("none.sock"), "hotkeys", "--json"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(json::parse(r.out)["connected"], false);
  EXPECT_TRUE(Contains(r.err, "no frame answered")) << r.err;
}

TEST_F(ServedFrameTest, SavedHotkeysLoadIntoAnotherFrame) {
  const std::string file = Path("HotKey_OST-T65A.ini");
  ChildResult r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys", "save", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_TRUE(Contains(r.out, "24 enabled zones")) << r.out;

  // The file's lock is set, so the frame ends up locked, as the page's import leaves it.
  std::string text;
  {
    std::ifstream in(file);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = text.find("LOCK=0");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 6, "LOCK=1");
  std::ofstream(file) << text;

  Serve("4401");
  r = Ostrel({"--frame", Where(), "hotkeys", "load", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_TRUE(Contains(r.out, "24 enabled zones, lock on")) << r.out;

  const vf::HotkeyTable expected = Named("hotkeys").hotkeys;
  const vf::HotkeyTable held = frame_->Hotkeys(true);
  EXPECT_EQ(held.zones, expected.zones) << "stored in the frame";
  EXPECT_EQ(held.lock, 1);

  r = Ostrel({"--frame", Where(), "hotkeys", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(json::parse(r.out)["zones"].size(), 24u);

  // Loaded again over a locked frame: the import unlocks it first.
  r = Ostrel({"--frame", Where(), "hotkeys", "load", file});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
}

TEST_F(ServedFrameTest, RefusedFilesLeaveTheFrameAlone) {
  Serve("hotkeys");
  const std::string fifo = Path("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(Path("notes.ini")) << "[Site]\nRoom=4\n";
  struct Case {
    std::string file;
    const char* why;
  };
  const Case cases[] = {
      {Path("notes.ini"), "not a HotKey file"},
      {fifo, "not a regular file"},
      {Path("missing.ini"), "No such file or directory"},
      {Path("."), "not a regular file"},
  };
  const vf::HotkeyTable before = frame_->Hotkeys();
  const std::uint64_t requests = frame_->RequestCount();
  for (const Case& c : cases) {
    const ChildResult r = Ostrel({"--frame", Where(), "hotkeys", "load", c.file});
    EXPECT_EQ(r.exitCode, 2) << c.file << Show(r);
    EXPECT_TRUE(Contains(r.err, c.file + ": ") && Contains(r.err, c.why)) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
  }
  EXPECT_EQ(frame_->Hotkeys(), before);
  EXPECT_EQ(frame_->RequestCount(), requests) << "a refused file is refused before the frame";

  // A good file and no frame: status 1, as for every command that finds none.
  ChildResult r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys", "save", Path("good.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  r = Ostrel({"--frame", "socket:" + Path("none.sock"), "hotkeys", "load", Path("good.ini")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_TRUE(Contains(r.err, "no frame answered")) << r.err;

  // Nor is a file written from a frame that does not answer, or into a folder that is not.
  r = Ostrel({"--frame", "socket:" + Path("none.sock"), "hotkeys", "save", Path("none.ini")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_FALSE(fs::exists(Path("none.ini")));
  r = Ostrel({"--frame", Where(), "hotkeys", "save", Path("no/such/folder.ini")});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_TRUE(Contains(r.err, "folder.ini: No such file or directory")) << r.err;
}

TEST_F(ServedFrameTest, AFrameLostDuringALoadIsReported) {
  Serve("4401");
  ChildResult r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys", "save", Path("good.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  vf::FaultPlan plan;
  plan.unplugAtRequest = 30;  // among the zone writes
  frame_->SetFaultPlan(plan);
  r = Ostrel({"--frame", Where(), "hotkeys", "load", Path("good.ini")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_TRUE(Contains(r.err, "no frame answered")) << r.err;
  EXPECT_TRUE(Contains(r.err, "the frame may hold part of")) << r.err;
}

// A frame that hangs up during a load and then takes connections without greeting: the load
// gives up at the first request that finds no frame, instead of waiting for a greeting again
// at every zone that is left.
TEST_F(CliTest, ALoadGivesUpOnceWhenTheFrameStopsAnswering) {
  ChildResult r = Ostrel({"--frame", "virtual:hotkeys", "hotkeys", "save", Path("good.ini")});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  FrameLook look;
  look.hangUpAfter = 20;  // the identity, the lock and some of the zones
  HostileFrame frame(Path("mute.sock"), look);
  ASSERT_TRUE(frame.Serving());
  r = Ostrel({"--frame", "socket:" + Path("mute.sock"), "hotkeys", "load", Path("good.ini")});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_LE(frame.SilentConnections(), 2) << "reconnected for the zones left";
  EXPECT_TRUE(Contains(r.err, "the load stopped at NO.")) << r.err;
  EXPECT_TRUE(Contains(r.err, "the frame may hold part of")) << r.err;
}

TEST_F(ServedFrameTest, WatchPrintsEveryFiredHotkeyUntilInterrupted) {
  Serve("hotkeys");
  ChildProcess watch;
  ASSERT_TRUE(StartOstrel(watch, {"--frame", Where(), "hotkeys", "watch"}));
  ASSERT_TRUE(PumpUntil(watch, [&] { return Contains(watch.Err(), "watching the hotkeys"); }))
      << watch.Err();

  Tap(3);
  Tap(15);
  Tap(3);
  ASSERT_TRUE(PumpUntil(watch, [&] { return Lines(watch.Out()).size() >= 3; })) << watch.Out();
  EXPECT_EQ(Lines(watch.Out()),
            (std::vector<std::string>{"NO.03  Ctrl + Z", "NO.15  End", "NO.03  Ctrl + Z"}));

  // Unplugged and back: the watch says so and follows the frame again.
  frame_->Unplug();
  ASSERT_TRUE(PumpUntil(watch, [&] { return Contains(watch.Err(), "does not answer"); }))
      << watch.Err();
  frame_->Replug();
  ASSERT_TRUE(PumpUntil(watch, [&] { return Contains(watch.Err(), "answers again"); }))
      << watch.Err();
  Tap(0);
  ASSERT_TRUE(PumpUntil(watch, [&] { return Lines(watch.Out()).size() >= 4; })) << watch.Out();
  EXPECT_EQ(Lines(watch.Out()).back(), "NO.00  Ctrl + C");

  watch.Signal(SIGINT);
  const ChildResult end = watch.Wait(seconds(10));
  EXPECT_EQ(end.exitCode, 0) << Show(end);
}

TEST_F(CliTest, HotkeysWatchNeedsAFrame) {
  const ChildResult r = Ostrel({"--frame", "socket:" + Path("none.sock"), "hotkeys", "watch"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_TRUE(Contains(r.err, "no frame answered")) << r.err;
}

}  // namespace
}  // namespace ostrel::clitest
