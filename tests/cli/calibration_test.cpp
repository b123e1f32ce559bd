// `calibration` on the virtual frame: what it shows, files exported, refused and imported on a
// served frame, the method, the reset, headless runs with a virtual finger, and a served frame
// playing a finger script.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "cli_fixture.h"
#include "transport/socket_transport.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

// Substring test used for messages whose exact wording around a phrase is free.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file with exactly these bytes, used to make damaged copies of an exported file.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST_F(CliTest, CalibrationShowsTheMethodAndBothRecords) {
  ChildResult r = Ostrel({"--frame", "virtual:skewed-calibration", "calibration"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // Lines are compared whole, so the two-space indent and the padding of each label to one column
  // are part of the format.
  EXPECT_EQ(LineStarting(r.out, "method"), "  method      two-point");
  EXPECT_EQ(LineStarting(r.out, "device id"), "  device id   416-224");
  // The frame's −80 is the 16-bit word it sends.
  EXPECT_EQ(LineStarting(r.out, "two-point"), "  two-point   5A-3C-F8C-1068");
  EXPECT_EQ(LineStarting(r.out, "nine-point"), "  nine-point  (D4,36)(F12,36)(F12,FE2)(D4,FE2)");
  // The nine points continue on a line of their own that starts with these two pairs.
  EXPECT_NE(LineStarting(r.out, "(811,7F3)(D4,80C)"), "");

  r = Ostrel({"--frame", "virtual:skewed-calibration", "calibration", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json doc = json::parse(r.out);
  // Mode 1 is two-point, as the text form shows for this profile; the JSON gives the same numbers
  // in decimal: 0x5A = 90, 0x3C = 60, 0xF8C = 3980, 0x1068 = 4200.
  EXPECT_EQ(doc["mode"], 1);
  EXPECT_EQ(doc["twoPoint"],
            (json{{"x1", 90}, {"y1", 60}, {"x2", 3980}, {"y2", 4200}, {"deviceId", "416-224"}}));
  ASSERT_EQ(doc["ninePoint"]["points"].size(), 9u);
  // Point 4 is the middle of the nine: 2065 = 0x811 and 2035 = 0x7F3, the first pair of the line
  // checked above.
  EXPECT_EQ(doc["ninePoint"]["points"][4], (json{2065, 2035}));
  EXPECT_EQ(doc["ninePoint"]["deviceId"], "416-224");

  // A frame in its boot loader does not answer the application's commands.
  r = Ostrel({"--frame", "virtual:bootloader", "calibration", "--json"});
  // Status 1, not 2: the arguments are fine but no frame answered, and the JSON still reports
  // connected as false.
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_EQ(json::parse(r.out)["connected"], false);
  EXPECT_TRUE(Contains(r.err, "no frame answered")) << r.err;
}

// Export, reset and import against one served frame, as a technician moves a calibration
// from one start of the frame to the next.
TEST_F(CliTest, CalibrationFilesExportAndImportOnAServedFrame) {
  // The server lives to the end of the test; ChildProcess's destructor kills and reaps it then.
  ChildProcess server;
  // An empty path means the server did not come up.
  const std::string socket = StartServer(server, "skewed-calibration");
  ASSERT_FALSE(socket.empty());
  const std::vector<std::string> frame{"--frame", "socket:" + socket};
  // Prepends the socket frame to every call, so each step acts on the one served frame and sees
  // what earlier steps left in it.
  auto ostrel = [&](std::vector<std::string> args) {
    args.insert(args.begin(), frame.begin(), frame.end());
    return Ostrel(args);
  };

  const std::string file = Path("Touch_416-224.cdat");
  ChildResult r = ostrel({"calibration", "export", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  TwoPointCal saved;
  // LoadCalFile returns 0 on success.
  ASSERT_EQ(LoadCalFile(file, saved), 0);
  EXPECT_EQ(TwoPointCalText(saved), "5A-3C-F8C-1068");
  EXPECT_EQ(CalDeviceIdText(saved.deviceId), "416-224");

  r = ostrel({"calibration", "reset"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // After reset the frame holds 0-0-1000-1000, so the import below has something to change back.
  EXPECT_EQ(LineStarting(r.out, "two-point"), "  two-point   0-0-1000-1000")
      << "the factory record";

  r = ostrel({"calibration", "import", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  r = ostrel({"calibration"});
  EXPECT_EQ(LineStarting(r.out, "two-point"), "  two-point   5A-3C-F8C-1068") << Show(r);

  // Refused files say why and change nothing.
  const std::vector<std::uint8_t> good = ReadBytes(file);
  // Byte 0 set to 2 is reported as the file's version; flipping the low bit of byte 4 keeps the
  // length but breaks the checksum.
  std::vector<std::uint8_t> version2 = good;
  version2[0] = 2;
  std::vector<std::uint8_t> badSum = good;
  badSum[4] ^= 1;
  WriteBytes(Path("v2.cdat"), version2);
  WriteBytes(Path("sum.cdat"), badSum);
  // Four bytes, short of the 56 a calibration file has.
  WriteBytes(Path("short.cdat"), {1, 0, 0, 0});
  // Whole files, but of records the frame cannot hold.
  TwoPointCal wide = saved;
  // SaveCalFile writes 70000 without complaint, so the refusal must come from import's check
  // against 0 to 65535.
  wide.x1 = 70000;
  ASSERT_EQ(SaveCalFile(Path("wide.cdat"), wide), 0);
  TwoPointCal corners = saved;
  // With x2 = x1 both corners lie at x = 90, one column, so the frame has no span to map across.
  corners.x2 = corners.x1;
  ASSERT_EQ(SaveCalFile(Path("corners.cdat"), corners), 0);
  // A named pipe exists on disk, but the expected reason is that it is not a regular file.
  ASSERT_EQ(::mkfifo(Path("pipe.cdat").c_str(), 0600), 0);
  // Reset first, so the factory record left after the loop shows that no refused file changed the
  // frame.
  ASSERT_EQ(ostrel({"calibration", "reset"}).exitCode, 0);
  struct Case {
    std::string file;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {Path("v2.cdat"), 2, "version 2; a calibration file has version 1"},
      {Path("sum.cdat"), 2, "checksum"},
      {Path("short.cdat"), 2, "4 bytes; a calibration file has 56"},
      {Path("wide.cdat"), 2, "x1 = 70000 does not fit the 16 bits the frame takes (0 to 65535)"},
      {Path("corners.cdat"), 2,
       "its corners (90, 60) and (90, 4200) lie on one column: the frame cannot map between "
       "them"},
      {Path("missing.cdat"), 2, "No such file or directory"},
      {Path("pipe.cdat"), 2, "not a regular file"},
  };
  for (const Case& c : cases) {
    r = ostrel({"calibration", "import", c.file});
    EXPECT_EQ(r.exitCode, c.status) << c.file << "\n" << Show(r);
    // Each error names the file, then ": ", then the reason.
    EXPECT_TRUE(Contains(r.err, c.file + ": " + c.reason)) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  r = ostrel({"calibration"});
  EXPECT_EQ(LineStarting(r.out, "two-point"), "  two-point   0-0-1000-1000") << Show(r);

  // The file holds a two-point calibration: a frame calibrating by nine points is not given it.
  r = ostrel({"calibration", "mode", "nine-point"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  r = ostrel({"calibration", "--json"});
  EXPECT_EQ(json::parse(r.out)["mode"], 2);
  r = ostrel({"calibration", "import", file});
  // Status 1 rather than 2: the file is good, but the frame's mode does not take it.
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_TRUE(Contains(r.err, "calibration mode two-point first")) << r.err;

  r = ostrel({"calibration", "mode", "four-point"});
  // An unknown method is a usage error.
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  // A path whose folder does not exist gives status 2 and the system's error text.
  r = ostrel({"calibration", "export", Path("no/such/folder.cdat")});
  EXPECT_EQ(r.exitCode, 2) << "a file that cannot be written\n" << Show(r);
  EXPECT_TRUE(Contains(r.err, "No such file or directory")) << r.err;
}

// Largest absolute offset over all targets, e.g. offsets (0, -1) and (1, 0) give 1; a target with
// null dx gives 1000, far above the tolerance of 1, so a missed target fails.
int Worst(const json& targets) {
  int worst = 0;
  for (const json& t : targets) {
    if (t["dx"].is_null()) return 1000;
    worst = std::max({worst, std::abs(t["dx"].get<int>()), std::abs(t["dy"].get<int>())});
  }
  return worst;
}

TEST_F(CliTest, CalibrationRunCalibratesTheVirtualFrame) {
  struct Case {
    std::vector<std::string> args;
    std::size_t targets;
  };
  // The default screen, an 8K screen over two rounds, nine points, and nine points with the
  // general method on a smaller screen.
  const Case cases[] = {
      {{"two-point"}, 2},
      {{"two-point", "--screen", "7680x4320", "--rounds", "2"}, 2},
      {{"nine-point"}, 9},
      {{"nine-point", "--method", "general", "--screen", "1280x1024"}, 9},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--frame", "virtual:skewed-calibration", "calibration", "run"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--json");
    const ChildResult r = Ostrel(args);
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    const json doc = json::parse(r.out);
    EXPECT_EQ(doc["stored"], true) << r.out;
    ASSERT_EQ(doc["targets"].size(), c.targets) << r.out;
    // After the run, every target is at most one pixel off in either axis.
    EXPECT_LE(Worst(doc["targets"]), 1) << r.out;
  }

  ChildResult r =
      Ostrel({"--frame", "virtual:skewed-calibration", "calibration", "run", "two-point"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // With no --screen the run uses 1920x1080; the targets below sit 150 pixels in from opposite
  // corners: 1920 - 150 = 1770 and 1080 - 150 = 930.
  EXPECT_TRUE(Contains(r.out, "two-point calibration on a 1920x1080 screen: stored after 1 run"))
      << r.out;
  // Both targets end on their place in the one run a user makes.
  EXPECT_NE(LineStarting(r.out, "target 150,150    pointer off by 0, 0"), "") << r.out;
  EXPECT_NE(LineStarting(r.out, "target 1770,930   pointer off by 0, 0"), "") << r.out;
  EXPECT_FALSE(Contains(r.out, "more than a pixel off")) << r.out;

  // A frame that reports every target where it is: nothing to correct, nothing asked.
  r = Ostrel({"--frame", "virtual", "calibration", "run", "two-point", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(json::parse(r.out)["changed"], false);
}

TEST_F(CliTest, CalibrationRunRefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--frame", "hid", "calibration", "run", "two-point"}, 2, "needs --frame virtual"},
      {{"--frame", "socket:" + Path("f.sock"), "calibration", "run", "nine-point"},
       2,
       "needs --frame virtual"},
      {{"--frame", "virtual", "calibration", "run", "five-point"}, 2, "two-point or nine-point"},
      {{"--frame", "virtual", "calibration", "run", "two-point", "--method", "general"},
       2,
       "--method is for nine-point runs"},
      {{"--frame", "virtual", "calibration", "run", "nine-point", "--screen", "1920"},
       2,
       "--screen takes WIDTHxHEIGHT"},
      {{"--frame", "virtual", "calibration", "run", "nine-point", "--rounds", "11"},
       2,
       "--rounds takes a whole number from 1 to 10"},
      {{"--frame", "virtual:bootloader", "calibration", "run", "two-point"},
       1,
       "no frame answered"},
  };
  // Status 2 for refused arguments, 1 for a frame that does not answer.
  for (const Case& c : cases) {
    const ChildResult r = Ostrel(c.args);
    EXPECT_EQ(r.exitCode, c.status) << Show(r);
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

// A served frame plays a finger script from the start of serving, on the wall clock: a client
// sees its touch, and not before the script puts the finger down.
TEST_F(CliTest, ServedFramePlaysAFingerScript) {
  // One finger at (900, 500) mm, put down at 1500 ms and held there until 60000 ms.
  const std::string script = Path("fingers.json");
  {
    std::ofstream out(script);
    out << R"({"fingers": [{"path": [{"t_ms": 1500, "x_mm": 900, "y_mm": 500},
                                     {"t_ms": 60000, "x_mm": 900, "y_mm": 500}]}]})";
  }
  ChildProcess bad;
  // A fingers file that does not exist must stop the server at start with status 2.
  ASSERT_TRUE(StartOstrel(
      bad, {"virtual-frame", "--listen", Path("bad.sock"), "--fingers", Path("none.json")}));
  const ChildResult refused = bad.Wait(kChildLimit);
  EXPECT_EQ(refused.exitCode, 2) << Show(refused);
  EXPECT_TRUE(Contains(refused.err, Path("none.json") + ": No such file or directory"))
      << refused.err;

  ChildProcess server;
  const std::string socket = Path("frame.sock");
  // Taken before the server starts, so the elapsed time checked below can only be longer than the
  // script's own.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(StartOstrel(server, {"virtual-frame", "--listen", socket, "--fingers", script}));
  const auto deadline = std::chrono::steady_clock::now() + seconds(10);
  // Waits for the banner on standard output, for the server to exit, or for 10 seconds, whichever
  // comes first.
  while (server.Out().find("serving virtual frame") == std::string::npos && server.Running() &&
         std::chrono::steady_clock::now() < deadline) {
    server.Pump(milliseconds(20));
  }
  // A server that exited has its reason on standard error.
  ASSERT_TRUE(server.Running()) << server.Err();

  // Connects through the same socket transport a client uses.
  auto transport = MakeSocketTransport(socket);
  const std::vector<HidDeviceEntry> entries = transport->Enumerate();
  ASSERT_FALSE(entries.empty()) << transport->Problem();
  OpenResult open = transport->Open(entries.front().path);
  ASSERT_TRUE(open.handle) << open.message;
  HidHandle& handle = *open.handle;
  // Reads reports on another thread; a report whose first byte is 0x02 counts as the touch, and
  // any other read result ends the loop with false.
  auto touch = std::async(std::launch::async, [&handle] {
    Report r{};
    while (handle.Read(r) == ReadResult::kReport) {
      if (r[0] == 0x02) return true;
    }
    return false;
  });
  // After 10 seconds with no touch, Cancel is called on the handle before touch.get() waits for
  // the reading thread's answer.
  if (touch.wait_for(seconds(10)) != std::future_status::ready) handle.Cancel();
  EXPECT_TRUE(touch.get()) << "a touch report from the scripted finger";
  // The touch must not come before the script's 1500 ms, measured from before the server started.
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(1500))
      << "the script ran ahead of the wall clock";
}

}  // namespace
}  // namespace ostrel::clitest
