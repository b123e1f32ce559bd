// Every command of the command line against a frame that fails at its n-th request, for every
// n up to the number of requests the command makes: the frame vanishes, says nothing to the
// request and its second try, answers "not done", or another program's reply comes first. A
// command may end with status 0 only with the whole result of a clean run (output, file and
// what the frame holds); otherwise it ends non-zero, says why, writes no file, and prints no
// value that a clean run does not print.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "cli_fixture.h"
#include "transport/scripted_transport.h"
#include "virtualframe/frame_server.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The frame the commands talk to: every value a read could get wrong is one a failed read
// would not give by chance (no zeros, no defaults).
vf::FrameProfile RichProfile() {
  vf::FrameProfile p;
  EXPECT_TRUE(vf::BuiltInProfile("hotkeys", p));
  p.rotation = 2;
  p.reverse = 1;
  p.uartMode = 2;
  p.touchMode = 2;
  p.touchLock = 1;
  p.wFlag = true;
  p.serialTouchWidth = 5.5f;
  p.usbTouchWidth = 3.0f;
  p.calMode = 2;
  p.twoPointCal = {100, 200, 4000, 3900};
  for (std::size_t i = 0; i < p.ninePointCal.size(); ++i) p.ninePointCal[i] += i % 2 ? 7 : -5;
  p.factoryTime = "2023/04/05 06:07:08";
  std::string error;
  EXPECT_TRUE(vf::ValidateProfile(p, &error)) << error;
  return p;
}

// Reads the frame from the test, after a command ended: what it holds now.
class FrameProbe : public vf::FrameListener {
 public:
  explicit FrameProbe(vf::VirtualFrame& frame) : frame_(frame) { frame_.AddListener(this); }
  ~FrameProbe() override { frame_.RemoveListener(this); }
  FrameProbe(const FrameProbe&) = delete;
  FrameProbe& operator=(const FrameProbe&) = delete;

  Report Ask(std::initializer_list<std::uint8_t> bytes) {
    {
      std::lock_guard lock(mutex_);
      last_.reset();
    }
    frame_.HandleRequest(MakeReport(bytes));
    std::lock_guard lock(mutex_);
    return last_.value_or(Report{});
  }
  void OnReport(const Report& r) override {
    std::lock_guard lock(mutex_);
    if (!last_) last_ = r;
  }
  void OnBusChange(bool, const HidDeviceEntry&) override {}

 private:
  vf::VirtualFrame& frame_;
  std::mutex mutex_;
  std::optional<Report> last_;
};

// What a command may change on the frame, as one text to compare.
std::string FrameState(vf::VirtualFrame& frame) {
  frame.SetFaultPlan({});
  if (!frame.Present()) frame.Replug();  // a frame that vanished keeps what it held
  // One that restarts is back in moments.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const bool loaderOnly = frame.Running().stuckInLoader;
  while (!(frame.Present() && (loaderOnly || frame.Mode() == vf::FrameMode::kApplication)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const vf::FrameProfile p = frame.Running();
  std::ostringstream out;
  out << "version " << int{p.version[0]} << '.' << int{p.version[1]} << " checksum "
      << int{p.checksum[0]} << '.' << int{p.checksum[1]} << " rotation " << int{p.rotation}
      << " reverse " << int{p.reverse} << " mode " << int{p.touchMode} << " lock "
      << int{p.touchLock} << " uart " << int{p.uartMode} << " widths " << p.serialTouchWidth << ","
      << p.usbTouchWidth << " ids " << p.vendorId << ":" << p.productId;
  if (frame.Present() && frame.Mode() == vf::FrameMode::kApplication) {
    FrameProbe probe(frame);
    out << " method " << int{probe.Ask({0xFD, 0xA1, 0x05})[5]};
    for (int method : {1, 2}) {
      const Report r = probe.Ask({0xFD, 0xA1, 0x03, static_cast<std::uint8_t>(method)});
      out << " record" << method;
      for (std::size_t i = 6; i < 42; ++i) out << ' ' << int{r[i]};
    }
  }
  const vf::HotkeyTable hotkeys = frame.Hotkeys();
  out << " hotkey lock " << int{hotkeys.lock};
  for (const vf::HotkeyZoneEntry& z : hotkeys.zones) {
    out << " [" << int{z.enable} << ' ' << z.topLeftX << ' ' << z.topLeftY << ' ' << z.bottomRightX
        << ' ' << z.bottomRightY;
    for (const auto& k : z.keys) out << ' ' << int{k.index} << '/' << int{k.code};
    out << ']';
  }
  return out.str();
}

// Where two states part, for a failure message shorter than both.
std::string FirstDifference(const std::string& got, const std::string& clean) {
  std::size_t at = 0;
  while (at < got.size() && at < clean.size() && got[at] == clean[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "\"..." + got.substr(from, 80) + "...\" where a clean run leaves \"..." +
         clean.substr(from, 80) + "...\"";
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// No value of `got` that `clean` does not hold: objects key by key (a null is a value not
// given, keys a clean run has not are about the failure), everything else equal.
bool NoValueBeyond(const json& got, const json& clean, std::string& where) {
  if (got.is_null()) return true;
  if (got.is_object() && clean.is_object()) {
    for (const auto& [key, value] : got.items()) {
      if (!clean.contains(key) || key == "connected" || key == "unread") continue;
      if (!NoValueBeyond(value, clean[key], where)) {
        where = key + (where.empty() ? "" : "." + where);
        return false;
      }
    }
    return true;
  }
  return got == clean;
}

// One command of the table.
struct Command {
  std::string name;
  // The arguments after "--frame socket:S"; "FILE" is a file the command reads or writes in
  // the case's folder, "INPUT" one written there before it runs.
  std::vector<std::string> args;
  bool json = false;
  std::string input{};  // the contents of INPUT
  // Requests whose "not done" is the frame's own answer (a frame without the feature), not a
  // refusal: a different frame rather than a fault.
  std::set<std::pair<std::uint8_t, std::uint8_t>> notDoneIsAnAnswer{};
  // Writes INPUT before the command runs, for the commands that read a file.
  std::function<void(const std::string& input)> prepare{};
  // Changes the frame before the command runs.
  std::function<void(vf::FrameProfile&)> tweak{};
  // How long the frame's boot loader waits for an image after a restart.
  std::chrono::milliseconds loaderWindow{50};
  // Of a run of requests of one kind (an image's blocks), the first and last few and one in
  // the middle stand for the rest.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> sampled{};
  // The output is a log of steps that may be retried: a good run says this line, and the
  // frame's state tells the result.
  std::string doneLine{};
};

// A HotKey file whose zones differ from the frame's: every third zone on, keys of its number.
void WriteHotKeyFile(const std::string& path) {
  std::ofstream out(path);
  out << "[LOCK]\nLOCK=0\n";
  for (int n = 0; n < 50; ++n) {
    char section[16];
    std::snprintf(section, sizeof section, "NO.%02d", n);
    const bool on = n % 3 == 0 && n < 30;
    out << "[" << section << "]\nEnable=" << (on ? 1 : 0) << "\nTopLeftX=" << (on ? 100 + n : 0)
        << "\nTopLeftY=" << (on ? 200 + n : 0) << "\nBottomRightX=" << (on ? 900 + n : 0)
        << "\nBottomRightY=" << (on ? 800 + n : 0) << "\nKey1_index=" << (on ? 4 : 0)
        << "\nKey1_code=" << (on ? 8 : 0) << "\n";
    for (int k = 2; k <= 4; ++k) out << "Key" << k << "_index=0\nKey" << k << "_code=0\n";
  }
}

void WriteCalFile(const std::string& path) {
  TwoPointCal rec{300, 320, 3800, 3700, MakeCalDeviceId(416, 224)};
  std::string reason;
  EXPECT_EQ(SaveCalFile(path, rec, &reason), 0) << reason;
}

// The configuration of another frame, as its export wrote it.
void WriteFirmCfgFile(const std::string& path) {
  const ChildResult r = RunChild({kOstrel, "--frame", "virtual:4401", "config", "export", path},
                                 EnvironmentWith({"OSTREL_FRAME"}, {}), kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
}

// One run of a command on a fresh frame with a fault plan.
struct CommandRun {
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<vf::VirtualFrameServer> server;
  std::string dir;
  ChildProcess child;
  ChildResult result;
  std::uint64_t requests = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> kinds;
  std::string state;
};

// The edge settings come with either status, "not done" with its data: a bare one is a frame
// that sends zeros, not a refusal.
const std::pair<std::uint8_t, std::uint8_t> kEdgeSettings{0xA8, 0x10};

struct Fault {
  const char* name;
  std::function<void(vf::FaultPlan&, std::uint64_t)> set;
};

const Fault kFaults[] = {
    {"vanishes", [](vf::FaultPlan& p, std::uint64_t n) { p.unplugAtRequest = n; }},
    // The request and its second try: one read that gets no answer.
    {"says nothing",
     [](vf::FaultPlan& p, std::uint64_t n) {
       p.dropReplies = {n, n + 1};
     }},
    {"answers not done", [](vf::FaultPlan& p, std::uint64_t n) { p.notDoneReplies = {n}; }},
    {"lets another program's reply come first",
     [](vf::FaultPlan& p, std::uint64_t n) { p.foreignReplies = {n}; }},
};

class FaultyFrameTest : public CliTest {
 protected:
  // Starts the command on a fresh frame with `plan`, in folder `name`.
  std::unique_ptr<CommandRun> Start(const Command& c, const std::string& name,
                                    const vf::FaultPlan& plan) {
    auto run = std::make_unique<CommandRun>();
    run->dir = Path(name);
    fs::create_directories(run->dir);
    vf::FrameOptions options;
    options.timings.loaderAppear = std::chrono::milliseconds(20);
    options.timings.appAppear = std::chrono::milliseconds(20);
    options.timings.loaderWindow = c.loaderWindow;
    vf::FrameProfile profile = RichProfile();
    if (c.tweak) c.tweak(profile);
    run->frame = std::make_shared<vf::VirtualFrame>(profile, options);
    run->frame->SetSignalNoise(0);
    run->server = std::make_unique<vf::VirtualFrameServer>(run->frame);
    std::string error;
    const std::string socket = run->dir + "/f.sock";
    EXPECT_TRUE(run->server->Start(socket, &error)) << error;
    if (!c.input.empty()) std::ofstream(run->dir + "/INPUT") << c.input;
    if (c.prepare) c.prepare(run->dir + "/INPUT");
    std::vector<std::string> args{"--frame", "socket:" + socket};
    for (const std::string& a : c.args) {
      args.push_back(a == "FILE" || a == "INPUT" ? run->dir + "/" + a : a);
    }
    run->frame->SetFaultPlan(plan);
    EXPECT_TRUE(StartOstrel(run->child, args));
    return run;
  }

  void Finish(CommandRun& run) {
    run.result = run.child.Wait(seconds(60));
    run.requests = run.frame->RequestCount();
    run.kinds = run.frame->RequestKinds();
    run.server->Stop();
    run.state = FrameState(*run.frame);
    run.result.out = Replace(run.result.out, run.dir, "DIR");
    run.result.err = Replace(run.result.err, run.dir, "DIR");
  }

  // The clean run, then every fault at every request, a few at a time.
  void Check(const Command& c) {
    SCOPED_TRACE(c.name);
    auto clean = Start(c, "clean", {});
    Finish(*clean);
    ASSERT_EQ(clean->result.exitCode, 0) << Show(clean->result);
    ASSERT_GT(clean->requests, 0u);
    RecordProperty(c.name + " requests", static_cast<int>(clean->requests));
    const std::string cleanFile = ReadWhole(clean->dir + "/FILE");
    const json cleanJson = c.json ? json::parse(clean->result.out) : json();
    const std::vector<std::string> cleanLines = Lines(clean->result.out);

    // Which request each number is, for the kinds whose "not done" is an answer.
    const auto& kinds = clean->kinds;

    constexpr std::size_t kAtOnce = 8;
    std::vector<std::pair<std::string, std::unique_ptr<CommandRun>>> batch;
    const auto drain = [&] {
      for (auto& [what, run] : batch) {
        Finish(*run);
        Judge(c, what, *run, *clean, cleanFile, cleanJson, cleanLines);
      }
      batch.clear();
    };
    int index = 0;
    std::vector<std::uint64_t> sampledRequests;
    for (std::uint64_t n = 1; n <= kinds.size(); ++n) {
      if (c.sampled && kinds[n - 1] == *c.sampled) sampledRequests.push_back(n);
    }
    const auto skipped = [&](std::uint64_t n) {
      const auto at = std::find(sampledRequests.begin(), sampledRequests.end(), n);
      if (at == sampledRequests.end()) return false;
      const auto i = static_cast<std::size_t>(at - sampledRequests.begin());
      return i >= 2 && i + 2 < sampledRequests.size() && i != sampledRequests.size() / 2;
    };
    for (const Fault& f : kFaults) {
      for (std::uint64_t n = 1; n <= clean->requests; ++n) {
        if (skipped(n)) continue;
        if (std::string(f.name) == "answers not done" && n - 1 < kinds.size() &&
            (c.notDoneIsAnAnswer.count(kinds[n - 1]) != 0 || kinds[n - 1] == kEdgeSettings)) {
          continue;
        }
        vf::FaultPlan plan;
        f.set(plan, n);
        const std::string what = std::string(f.name) + " at request " + std::to_string(n);
        batch.emplace_back(what, Start(c, "case-" + std::to_string(index++), plan));
        if (batch.size() == kAtOnce) drain();
      }
    }
    drain();
  }

  void Judge(const Command& c, const std::string& what, const CommandRun& run,
             const CommandRun& clean, const std::string& cleanFile, const json& cleanJson,
             const std::vector<std::string>& cleanLines) const {
    SCOPED_TRACE(what);
    const ChildResult& r = run.result;
    ASSERT_FALSE(r.timedOut) << Show(r);
    ASSERT_GE(r.exitCode, 0) << "ended by signal " << r.signal << "\n" << Show(r);
    const std::string file = ReadWhole(run.dir + "/FILE");
    if (r.exitCode == 0 && !c.doneLine.empty()) {
      const std::vector<std::string> lines = Lines(r.out);
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.doneLine), lines.end()) << Show(r);
      EXPECT_TRUE(run.state == clean.state) << "status 0, but the frame holds something else: "
                                            << FirstDifference(run.state, clean.state);
      return;
    }
    if (!c.doneLine.empty()) {
      EXPECT_FALSE(r.out.empty() && r.err.empty()) << "a failure that says nothing";
      EXPECT_TRUE(r.out.find(c.doneLine) == std::string::npos) << "a failure said it was done";
      return;
    }
    if (r.exitCode == 0) {
      EXPECT_EQ(r.out, clean.result.out) << "status 0 with another result\n" << Show(r);
      EXPECT_EQ(file, cleanFile) << "status 0 with another file";
      EXPECT_TRUE(run.state == clean.state) << "status 0, but the frame holds something else: "
                                            << FirstDifference(run.state, clean.state);
      return;
    }
    EXPECT_FALSE(r.err.empty()) << "a failure that says nothing\n" << Show(r);
    if (std::find(c.args.begin(), c.args.end(), "FILE") != c.args.end()) {
      EXPECT_FALSE(fs::exists(run.dir + "/FILE")) << "a failure wrote the file\n" << Show(r);
    }
    if (c.json) {
      const json got = json::parse(r.out, nullptr, false);
      if (!r.out.empty()) {
        ASSERT_FALSE(got.is_discarded()) << Show(r);
        std::string where;
        EXPECT_TRUE(NoValueBeyond(got, cleanJson, where))
            << "a value no clean run gives, at " << where << "\n"
            << Show(r);
      }
      return;
    }
    for (const std::string& line : Lines(r.out)) {
      const bool known = std::find(cleanLines.begin(), cleanLines.end(), line) != cleanLines.end();
      EXPECT_TRUE(known || line.find("(not read)") != std::string::npos)
          << "a line no clean run prints: " << line << "\n"
          << Show(r);
    }
  }
};

TEST_F(FaultyFrameTest, Info) {
  Check({"info", {"info"}});
  Check({"info --json", {"info", "--json"}, true});
}

TEST_F(FaultyFrameTest, Settings) {
  const std::set<std::pair<std::uint8_t, std::uint8_t>> widths{{0xA4, 0x19}};
  Check({"settings", {"settings"}, false, "", widths});
  Check({"settings --json", {"settings", "--json"}, true, "", widths});
}

TEST_F(FaultyFrameTest, SettingsSet) {
  const std::set<std::pair<std::uint8_t, std::uint8_t>> widths{{0xA4, 0x19}};
  Check({"settings set rotation", {"settings", "set", "rotation", "90"}, false, "", widths});
  Check({"settings set uart", {"settings", "set", "uart", "43"}, false, "", widths});
}

TEST_F(FaultyFrameTest, Config) {
  // A frame without the configuration, or without point counts, answers "not done".
  const std::set<std::pair<std::uint8_t, std::uint8_t>> points{{0xA8, 0x01}, {0xA8, 0x02}};
  Check({"config", {"config"}, false, "", points});
  Check({"config --json", {"config", "--json"}, true, "", points});
  Check({"config export", {"config", "export", "FILE"}, false, "", points});
}

TEST_F(FaultyFrameTest, Calibration) {
  Check({"calibration", {"calibration"}});
  Check({"calibration --json", {"calibration", "--json"}, true});
  Check({"calibration export", {"calibration", "export", "FILE"}});
  Check({"calibration mode", {"calibration", "mode", "two-point"}});
}

TEST_F(FaultyFrameTest, Hotkeys) {
  Check({"hotkeys", {"hotkeys"}});
  Check({"hotkeys --json", {"hotkeys", "--json"}, true});
  Check({"hotkeys save", {"hotkeys", "save", "FILE"}});
}

TEST_F(FaultyFrameTest, HotkeysLoad) {
  Check({"hotkeys load", {"hotkeys", "load", "INPUT"}, false, "", {}, WriteHotKeyFile});
}

TEST_F(FaultyFrameTest, CalibrationWrites) {
  Check({"calibration import",
         {"calibration", "import", "INPUT"},
         false,
         "",
         {},
         WriteCalFile,
         [](vf::FrameProfile& p) { p.calMode = 1; }});
  Check({"calibration reset", {"calibration", "reset"}});
}

TEST_F(FaultyFrameTest, ConfigImport) {
  Check({"config import",
         {"config", "import", "INPUT"},
         false,
         "",
         {{0xA8, 0x01}, {0xA8, 0x02}},
         WriteFirmCfgFile});
}

TEST_F(FaultyFrameTest, Signals) {
  Check({"signals", {"signals"}});
  Check({"autotest", {"autotest"}});
}

// An image of a few blocks in a file of the loader's size; the frame runs it after.
void WriteImage(const std::string& path) {
  const ChildResult r =
      RunChild({kMkImage, "--release", "0x1809", "--version", "4402", "--payload", "1120", path},
               EnvironmentWith({}, {}), kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
}

TEST_F(FaultyFrameTest, FirmwareUpdate) {
  Command c{"firmware update", {"firmware", "update", "--wait", "2", "INPUT"}};
  c.prepare = WriteImage;
  c.loaderWindow = std::chrono::milliseconds(3000);
  c.sampled = std::pair<std::uint8_t, std::uint8_t>{0xA0, 0x02};
  c.doneLine = "The firmware update is complete  . . .";
  Check(c);
}

TEST_F(FaultyFrameTest, BootLoader) {
  Check({"bootloader", {"bootloader"}, false, "", {}, {}, [](vf::FrameProfile& p) {
           p.stuckInLoader = true;
         }});
}

}  // namespace
}  // namespace ostrel::clitest
