// A capture of each command against the virtual frame replays with the same output and status,
// reads in tshark as it was written, and a request changed since is reported with its packet
// and byte.
#include <gtest/gtest.h>

#include "capture_checks.h"
#include "cli/cli_fixture.h"

namespace ostrel::clitest {
namespace {

// The name serves both as the capture file's stem and as the test's name.
struct RoundTrip {
  const char* name;
  std::vector<std::string> args;  // "@image" stands for a firmware image
};

// Lets the test framework print a case by its name rather than by its bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) {
  *os << c.name;
}

// The output less the progress lines, which follow the clock, not the frame.
std::string WithoutProgress(const std::string& out) {
  // Each progress line is dropped except "progress 100%", so "progress 37%" goes while the final
  // line still has to match; every kept line ends in a newline.
  std::string kept;
  for (const std::string& line : Lines(out)) {
    if (line.rfind("progress ", 0) == 0 && line != "progress 100%") continue;
    kept += line + "\n";
  }
  return kept;
}

class RoundTripTest : public CliTest, public ::testing::WithParamInterface<RoundTrip> {};

// Runs the command against the virtual frame while capturing, checks that tshark reads the file,
// then runs the same arguments against the replay of that file.
TEST_P(RoundTripTest, ReplaysWithTheSameOutputAndStatus) {
  const RoundTrip& c = GetParam();
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    // The image is made once, and the same path goes to both runs, so the replayed update writes
    // the captured bytes.
    if (a == "@image") a = MakeImage("fw.bin", {"--release", "0x1809", "--version", "4402"});
  }
  const std::string file = Path(std::string(c.name) + ".pcap");
  std::vector<std::string> captured = {"--frame", "virtual", "--capture", file};
  captured.insert(captured.end(), args.begin(), args.end());
  const ChildResult first = Ostrel(captured, seconds(60));
  ASSERT_EQ(first.exitCode, 0) << Show(first);
  // More than 10 by the helper's count: a capture that tshark reads but that holds almost nothing
  // fails.
  EXPECT_GT(capture::testing::CheckWithTshark(file), 10u);

  std::vector<std::string> replayed = {"--frame", "replay:" + file};
  replayed.insert(replayed.end(), args.begin(), args.end());
  const ChildResult again = Ostrel(replayed, seconds(60));
  EXPECT_EQ(again.exitCode, first.exitCode) << Show(again);
  // Output is compared without progress lines, because their number depends on timing.
  EXPECT_EQ(WithoutProgress(again.out), WithoutProgress(first.out));
  EXPECT_EQ(again.err, first.err);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RoundTripTest,
    ::testing::Values(RoundTrip{"info", {"info"}}, RoundTrip{"info_json", {"info", "--json"}},
                      RoundTrip{"signals", {"signals"}},
                      RoundTrip{"signals_json", {"signals", "--frames", "3", "--json"}},
                      RoundTrip{"autotest", {"autotest"}}, RoundTrip{"settings", {"settings"}},
                      RoundTrip{"settings_set", {"settings", "set", "rotation", "180"}},
                      RoundTrip{"calibration", {"calibration"}},
                      RoundTrip{"calibration_reset", {"calibration", "reset"}},
                      RoundTrip{"hotkeys", {"hotkeys"}}, RoundTrip{"config", {"config"}},
                      RoundTrip{"firmware_update", {"firmware", "update", "@image"}}),
    [](const auto& param) { return std::string(param.param.name); });

class CliReplayTest : public CliTest {};

TEST_F(CliReplayTest, ARequestChangedSinceIsNamedWithItsPacketAndByte) {
  const std::string file = Path("rotation.pcap");
  ASSERT_EQ(Ostrel({"--frame", "virtual", "--capture", file, "settings", "set", "rotation", "180"})
                .exitCode,
            0);
  const ChildResult r = Ostrel({"--frame", "replay:" + file, "settings", "set", "rotation", "270"});
  // Replaying 270 against a capture of 180 must fail the run.
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  const std::string line = LineStarting(r.err, "ostrel: replay " + file);
  EXPECT_NE(line.find(" differs from packet "), std::string::npos) << Show(r);
  // Only byte 5 of that request differs between the two values: 0x03 written, 0x02 captured.
  EXPECT_NE(line.find(" at byte 5: the tool wrote 0x03, the capture has 0x02"), std::string::npos)
      << Show(r);
  EXPECT_NE(line.find("the replayed frame answers no more"), std::string::npos) << line;
}

TEST_F(CliReplayTest, FewerRequestsThanCapturedFailTheRun) {
  const std::string file = Path("settings.pcap");
  // The capture holds all of settings' requests.
  ASSERT_EQ(Ostrel({"--frame", "virtual", "--capture", file, "settings"}).exitCode, 0);
  // info asks what settings asks first, then stops.
  const ChildResult r = Ostrel({"--frame", "replay:" + file, "info"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  EXPECT_NE(r.out.find("Device Information"), std::string::npos) << "its own output stands";
  EXPECT_NE(LineStarting(r.err, "ostrel: replay " + file + ": the tool made 5 of the capture's")
                .find("; the next is packet "),
            std::string::npos)
      << Show(r);
}

TEST_F(CliReplayTest, AReplayCapturedAgainIsTheSameTraffic) {
  const std::string first = Path("first.pcap");
  const std::string second = Path("second.pcap");
  ASSERT_EQ(Ostrel({"--frame", "virtual", "--capture", first, "hotkeys"}).exitCode, 0);
  // The second run replays the first and captures the replay in turn.
  ASSERT_EQ(Ostrel({"--frame", "replay:" + first, "--capture", second, "hotkeys"}).exitCode, 0);
  capture::CaptureContents a, b;
  std::string error;
  ASSERT_TRUE(capture::ReadCaptureFile(first, a, &error)) << error;
  ASSERT_TRUE(capture::ReadCaptureFile(second, b, &error)) << error;
  // Comparing the counts first gives a clearer failure than the sorted comparison alone.
  EXPECT_EQ(capture::testing::ReportsOf(a).size(), capture::testing::ReportsOf(b).size());
  // Requests and replies alike; a reply may be noted before or after its write completes.
  auto sorted = [](std::vector<std::string> v) {
    // Sorting keeps duplicates, so how often each report occurs must still match.
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(capture::testing::ReportsOf(a)), sorted(capture::testing::ReportsOf(b)));
}

}  // namespace
}  // namespace ostrel::clitest
