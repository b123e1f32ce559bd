// `ostrel capture` and --capture on the command line: a listening capture ends cleanly at its
// count, its time or Ctrl+C; a tool killed mid-capture leaves a file that reads to its last
// packet; a full disk stops the writing, says where and fails the run; captures that are no
// capture of a frame are refused in one line with status 2.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "capture_checks.h"
#include "cli/cli_fixture.h"
#include "usbmon_builder.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using capture::testing::CheckWithTshark;

// A finger that moves for a while: the frame sends a touch report every beat.
constexpr const char* kMovingFinger =
    R"({"fingers": [{"diameter_mm": 10, "path": [{"t_ms": 0, "x_mm": 300, "y_mm": 200},
                                                 {"t_ms": 60000, "x_mm": 400, "y_mm": 250}]}]})";

// Adds two helpers to the CLI fixture: an environment that gives the virtual frame a finger to
// report, and a wait for a capture file to reach a given packet count while the child is still
// writing it.
class CaptureCommandTest : public CliTest {
 protected:
  // Writes kMovingFinger into the test's directory and returns the fixture's environment plus
  // OSTREL_FINGERS naming that script. The silent-frame test runs without it and expects 0
  // reports.
  std::vector<std::string> FingerEnv() {
    const std::string script = Path("finger.json");
    // The temporary stream is flushed and closed at the end of this statement, so the script is
    // whole before any child reads it.
    std::ofstream(script) << kMovingFinger;
    std::vector<std::string> env = Env();
    env.push_back("OSTREL_FINGERS=" + script);
    return env;
  }
  // Waits until the capture holds at least `packets` packets.
  void WaitForPackets(const std::string& file, std::uint64_t packets) {
    // Polls every 20 ms for up to 20 s. A read that fails, for example because the file is not
    // created yet, is passed no error string and simply retried.
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      capture::CaptureContents c;
      if (capture::ReadCaptureFile(file, c, nullptr) && c.total >= packets) return;
      std::this_thread::sleep_for(milliseconds(20));
    }
    // The failure is non-fatal, so the caller goes on to signal and reap its child instead of
    // leaving it running.
    ADD_FAILURE() << file << " did not reach " << packets << " packets";
  }
};

// --frames 5 must end the listening run by itself. The 15 packets are the 5 reports plus the 10
// that the silent one-second capture below also holds.
TEST_F(CaptureCommandTest, ListensForACountOfReportsAndTheReplayListensAlike) {
  const std::string file = Path("touch.pcap");
  const ChildResult r = RunChild({kOstrel, "--frame", "virtual", "capture", "--frames", "5", file},
                                 FingerEnv(), kChildLimit);
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  // Its descriptors, the open, five reports and the close.
  EXPECT_EQ(r.out, "5 reports from the frame, 15 packets in " + file + "\n");
  // CheckWithTshark returns the reader's total only after checking that tshark counts the same
  // frames and shows the same 64-byte reports.
  EXPECT_EQ(CheckWithTshark(file), 15u);
  // Packet 15 is the last one, the close. The filter keeps only that frame, so exactly one status
  // line is expected.
  EXPECT_EQ(capture::testing::TsharkFields(file, {"usb.urb_status"}, "frame.number == 15"),
            std::vector<std::string>{"-2"})
      << "closed last: its IN transfer taken back";

  // Captures a replay of the first capture. Only the reports are compared, not the packet totals,
  // so the replay must send the recorded reports in their recorded order.
  const std::string again = Path("again.pcap");
  const ChildResult replay =
      Ostrel({"--frame", "replay:" + file, "capture", "--frames", "5", again});
  ASSERT_EQ(replay.exitCode, 0) << Show(replay);
  capture::CaptureContents a, b;
  ASSERT_TRUE(capture::ReadCaptureFile(file, a, nullptr));
  ASSERT_TRUE(capture::ReadCaptureFile(again, b, nullptr));
  EXPECT_EQ(capture::testing::ReportsOf(b), capture::testing::ReportsOf(a));
}

// With no finger script and a one-second limit, the frame sends no report. The 10 packets are what
// every capture holds besides reports: descriptors, open and close.
TEST_F(CaptureCommandTest, ASilentFrameForSomeSeconds) {
  const std::string file = Path("quiet.pcap");
  const ChildResult r = Ostrel({"--frame", "virtual", "capture", "--seconds", "1", file});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.out, "0 reports from the frame, 10 packets in " + file + "\n");
  EXPECT_EQ(CheckWithTshark(file), 10u);
}

// The run must stop on SIGINT with status 0. The packet count it prints must equal what tshark
// reads, so nothing it counted is missing from the file.
TEST_F(CaptureCommandTest, CtrlCEndsItWithAWholeFile) {
  const std::string file = Path("until.pcap");
  ChildProcess child;
  ASSERT_TRUE(child.Start({kOstrel, "--frame", "virtual", "capture", file}, FingerEnv(), nullptr));
  // At least 30 packets are waited for, so the file already holds reports before the interrupt.
  WaitForPackets(file, 30);
  child.Signal(SIGINT);
  const ChildResult r = child.Wait(kChildLimit);
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const std::uint64_t packets = CheckWithTshark(file);
  // Only the packet part is matched, because the number of reports depends on how long the run
  // lasted.
  EXPECT_NE(r.out.find(std::to_string(packets) + " packets in " + file), std::string::npos)
      << r.out;
}

// SIGKILL gives the tool no chance to close the file. Every packet written before the kill must
// still read whole, with no cut-off reported.
TEST_F(CaptureCommandTest, AKilledToolLeavesAFileThatReadsToItsLastPacket) {
  const std::string file = Path("killed.pcap");
  ChildProcess child;
  ASSERT_TRUE(child.Start({kOstrel, "--frame", "virtual", "capture", file}, FingerEnv(), nullptr));
  WaitForPackets(file, 40);
  child.Signal(SIGKILL);
  // The result is ignored: a killed child has no exit status to check.
  child.Wait(kChildLimit);
  EXPECT_GE(CheckWithTshark(file), 40u);
  // It replays: the frame sends what it sent until the tool was killed.
  const ChildResult r =
      Ostrel({"--frame", "replay:" + file, "capture", "--frames", "20", Path("again.pcap")});
  // The killed capture must also serve as a replay source for 20 reports.
  EXPECT_EQ(r.exitCode, 0) << Show(r);
}

// The capture comes from the settings command with --capture, not from the listening command.
TEST_F(CaptureCommandTest, AReplayOfACutCaptureSaysWhereItWasCut) {
  const std::string file = Path("cut.pcap");
  ASSERT_EQ(Ostrel({"--frame", "virtual", "--capture", file, "settings"}).exitCode, 0);
  capture::CaptureContents whole;
  ASSERT_TRUE(capture::ReadCaptureFile(file, whole, nullptr));
  fs::resize_file(file, fs::file_size(file) - 100);  // killed while the last packets went out
  const ChildResult r = Ostrel({"--frame", "replay:" + file, "settings"});
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_FALSE(lines.empty()) << Show(r);
  // Cutting 100 bytes must remove the whole close and end inside the packet before it. With a
  // total of 12, for example, the first stderr line reads "cut off in packet 11; the 10 before it
  // are read".
  const std::uint64_t kept = whole.total - 2;  // the close and the last reply's packet
  EXPECT_EQ(lines[0], "ostrel: " + file + ": cut off in packet " + std::to_string(kept + 1) +
                          "; the " + std::to_string(kept) + " before it are read");
  // The settings were read whole before the cut: the frame's last answer is what is lost.
  EXPECT_NE(r.out.find("Touch settings"), std::string::npos) << Show(r);
}

// Both ways of capturing, listening and --capture beside a command, must stop at a full disk with
// status 1, not the usage status 2.
TEST_F(CaptureCommandTest, AFullDiskStopsTheCaptureSaysWhereAndFailsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after "ostrel --frame virtual"
  };
  const std::string file = Path("full.pcap");
  const Case cases[] = {
      {"listening", {"capture", "--seconds", "20", file}},
      {"a command", {"--capture", file, "info"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A shell that lets files grow to 2048 bytes, as a nearly full disk, and that has the
    // write fail rather than the process end at the limit.
    std::string command = "trap '' XFSZ; ulimit -f 4; exec " + kOstrel + " --frame virtual";
    for (const std::string& a : c.args) command += " '" + a + "'";
    // The shell runs with the finger environment, so the listening case has reports to write until
    // the limit is hit.
    const ChildResult r = RunChild({"/bin/sh", "-c", command}, FingerEnv(), kChildLimit);
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    const std::string said =
        LineStarting(r.err, "ostrel: capture " + file + ": stopped writing after packet ");
    EXPECT_NE(said.find(": File too large"), std::string::npos) << Show(r);
    const std::uint64_t packets = CheckWithTshark(file);
    EXPECT_NE(said.find("after packet " + std::to_string(packets) + ":"), std::string::npos)
        << said;
    // The file never grows past the limit that the ulimit set.
    EXPECT_LE(fs::file_size(file), 2048u);
    // Removed so the second case starts from no file and its checks see only its own writing.
    fs::remove(file);
  }
}

// Each case must fail with status 2 and exactly one stderr line containing the given phrase. For
// the unwritable --capture path, the phrase is the path itself.
TEST_F(CaptureCommandTest, BadArgumentsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::string file = Path("x.pcap");
  const Case cases[] = {
      {{"capture"}, "FILE is required"},
      {{"capture", "--seconds", "0", file}, "--seconds wants a whole number from 1"},
      {{"capture", "--frames", "many", file}, "--frames wants a whole number from 1"},
      {{"--capture", Path("y.pcap"), "capture", file}, "give the file once"},
      {{"--capture", Path("no/dir/y.pcap"), "info"}, "no/dir/y.pcap"},
      {{"capture", "/dev/null"}, "/dev/null: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // Every case runs against the virtual frame, so only the arguments that follow are under test.
    std::vector<std::string> args = {"--frame", "virtual"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult r = Ostrel(args);
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Show(r);
    EXPECT_EQ(Lines(r.err).size(), 1u) << Show(r);
  }
  // A command that talks to no frame says that nothing was captured.
  const ChildResult r = Ostrel({"--capture", file, "help", "info"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.err.find("nothing was captured"), std::string::npos) << Show(r);
  EXPECT_FALSE(fs::exists(file));
}

// What stands at the path a replay is given.
enum class Thing { kCutHeader, kEthernet, kKeyboardOnly, kHuge, kFifo, kDevZero, kMissing, kDir };

// name becomes the test's name through PrintTo and the instantiation's name generator; says is the
// fragment the single stderr line must contain.
struct HostileCase {
  const char* name;
  Thing thing;
  const char* says;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

class HostileCaptureTest : public CliTest, public ::testing::WithParamInterface<HostileCase> {
 protected:
  // Makes the object under test at bad.pcap and returns its path. The device, missing and
  // directory cases return other paths instead.
  std::string Make(Thing thing) {
    const std::string path = Path("bad.pcap");
    capture::testing::UsbmonBuilder b;
    switch (thing) {
      // A valid one-packet pcap cut to 20 bytes, which ends inside the 24-byte file header.
      case Thing::kCutHeader: {
        b.InSubmit(1, 2);
        EXPECT_TRUE(b.WritePcap(path));
        fs::resize_file(path, 20);
        return path;
      }
      case Thing::kEthernet:
        b.InSubmit(1, 2);
        // Link type 1 in the file header; the reader names it EN10MB in its refusal.
        EXPECT_TRUE(b.WritePcap(path, 1));
        return path;
      // A valid USB capture whose only device is a keyboard: its enumeration and one key report,
      // with no frame traffic at all.
      case Thing::kKeyboardOnly: {
        capture::DeviceIdentity keyboard;
        keyboard.vendorId = 0x046D;
        keyboard.productId = 0xC31C;
        b.Enumerate(1, 3, keyboard);
        b.In(1, 3, 0x81, {0, 0, 4, 0, 0, 0, 0, 0});
        EXPECT_TRUE(b.WritePcap(path));
        return path;
      }
      // Creates an empty file, then extends it with zeros to 300 << 20 = 314,572,800 bytes. It
      // must be refused as too large.
      case Thing::kHuge:
        std::ofstream{path};
        fs::resize_file(path, std::uintmax_t{300} << 20);
        return path;
      // Nothing ever writes to this FIFO, so a blocking read of it would never end. It must be
      // refused as not a regular file.
      case Thing::kFifo:
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
      case Thing::kDevZero:
        // An endless source of zero bytes; it must be refused by type, like the FIFO.
        return "/dev/zero";
      case Thing::kMissing:
        return Path("missing.pcap");
      case Thing::kDir:
        return Path("");
    }
    // Every enumerator returns inside the switch, so this return only satisfies compilers that
    // want one on each path.
    return path;
  }
};

// A replay of each hostile path must exit 2, print nothing on stdout, and write exactly one stderr
// line.
TEST_P(HostileCaptureTest, RefusedInOneLineWithStatusTwo) {
  const HostileCase& c = GetParam();
  const std::string path = Make(c.thing);
  const ChildResult r = Ostrel({"--frame", "replay:" + path, "info"});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  EXPECT_NE(r.err.find(c.says), std::string::npos) << Show(r);
}

// The lambda names each instance after its case, for example
// HostileCaptureTest.RefusedInOneLineWithStatusTwo/Fifo.
INSTANTIATE_TEST_SUITE_P(
    Captures, HostileCaptureTest,
    ::testing::Values(HostileCase{"CutInItsHeader", Thing::kCutHeader, "not a pcap or pcapng"},
                      HostileCase{"Ethernet", Thing::kEthernet, "link type 1 (EN10MB)"},
                      HostileCase{"AnotherDeviceOnly", Thing::kKeyboardOnly,
                                  "no frame's traffic in it"},
                      HostileCase{"Huge", Thing::kHuge, "too large"},
                      HostileCase{"Fifo", Thing::kFifo, "not a regular file"},
                      HostileCase{"DevZero", Thing::kDevZero, "/dev/zero: not a regular file"},
                      HostileCase{"Missing", Thing::kMissing, "No such file or directory"},
                      HostileCase{"Directory", Thing::kDir, "not a regular file"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ostrel::clitest
