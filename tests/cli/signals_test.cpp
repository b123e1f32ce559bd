// `signals` and `autotest` on the virtual frame: every lamp of both axes, and the frame's
// verdict as text and exit status.
#include <nlohmann/json.hpp>
#include <string>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

using nlohmann::json;

// Each profile is run through autotest once. The verdict must be the whole of stdout as one line,
// and the status must be 0 for the pass and 1 for every NG verdict.
TEST_F(CliTest, AutotestGivesTheVerdictOfEachFrame) {
  struct Case {
    const char* profile;
    int exitCode;
    const char* line;
  };
  const Case cases[] = {
      {"4401", 0, "PASS√"},
      {"dead-range", 1, "NG× X_R Board-2(5-9 Lamp)"},
      {"weak-tq65", 1, "NG× (too many weak lamps)"},
      {"blocked-y", 1, "NG× Y signal block error"},
      {"channel-2", 1, "NG× 通道2信号异常"},
  };
  for (const Case& c : cases) {
    const ChildResult r = Ostrel({"--frame", std::string("virtual:") + c.profile, "autotest"});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.profile << Show(r);
    EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.profile;
  }
}

TEST_F(CliTest, AutotestRefusesFirmwareWithoutVerdictsAndAMissingFrame) {
  // Profile 4204 runs without error but gives no verdicts, so autotest fails with status 1 rather
  // than printing PASS or NG.
  ChildResult r = Ostrel({"--frame", "virtual:4204", "autotest"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("gives no verdicts"), std::string::npos) << r.err;
  // No file is ever made at nothing.sock, so no frame answers and the status is 1, not the
  // bad-argument 2.
  r = Ostrel({"--frame", "socket:" + Path("nothing.sock"), "autotest"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("no frame answered"), std::string::npos) << r.err;
  // A timeout of 0 is refused as a bad argument with status 2, before any frame is asked.
  r = Ostrel({"--frame", "virtual", "autotest", "--timeout", "0"});
  EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliTest, SignalsReadsEveryLampOfBothAxes) {
  // The --power and --fluctuation flags add one array each per axis, and each array must be as
  // long as that axis's lamp count.
  ChildResult r = Ostrel({"--frame", "virtual", "signals", "--json", "--power", "--fluctuation"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json out = json::parse(r.out);
  for (const char* axis : {"x", "y"}) {
    const auto lamps = out[axis]["lamps"].get<std::size_t>();
    EXPECT_GT(lamps, 55u) << "more than one block per axis";
    EXPECT_EQ(out[axis]["value"].size(), lamps) << axis;
    EXPECT_EQ(out[axis]["power"].size(), lamps) << axis;
    EXPECT_EQ(out[axis]["fluctuation"].size(), lamps) << axis;
    // Any value of 0 or below on the default frame counts as a dead lamp and fails.
    for (int v : out[axis]["value"])
      EXPECT_GT(v, 0) << axis << ": a healthy frame has no dead lamp";
  }
  EXPECT_EQ(out["frames"], 8) << "a fluctuation needs eight frames";

  // The dead-range profile must still read with status 0: dead lamps are data here, not an error.
  r = Ostrel({"--frame", "virtual:dead-range", "signals", "--json"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  const json dead = json::parse(r.out);
  // Lamps 68..72 of X are dead on their receiver side.
  for (int lamp = 68; lamp <= 72; ++lamp)
    EXPECT_LT(dead["x"]["value"][lamp].get<int>(), 10) << lamp;

  // A --frames value that is not a number is a bad argument, status 2.
  r = Ostrel({"--frame", "virtual", "signals", "--frames", "x"});
  EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace ostrel::clitest
