// The device-check cycle with its edge arrays, and the host's weak-lamp check.
#include <gtest/gtest.h>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

// Fixture for one device-check cycle: a 10-lamp X axis and a 6-lamp Y axis whose scripted channels
// answer 150 and 160 for every lamp. Each expected edge array below is therefore a flat run of one
// of those values, changed only where a verdict marks lamps.
class Check : public SignalTest {
 protected:
  void SetUp() override {
    UseInfo(SignalInfo(10, 6));
    // Ten values, one per X lamp. The fake answers 0 for any lamp past the vector's end, so the
    // length must match the lamp count for the edges to stay flat.
    fake.SetChannel(2, std::vector<int>(10, 150));
    fake.SetChannel(3, std::vector<int>(6, 160));
    // With running set, CheckTick reads the axes; with it cleared, only pending requests are sent,
    // as the idle test shows.
    scan.running = 1;
    // Smoothing is off, so the edges hold the values exactly as read (150 and 160).
    scan.smoothing = 0;
    // The last field turns verdicts on; the weak-lamp test at the end shows WeakLampCheck doing
    // nothing while it is 0.
    Select({kModeForward2, 0, 0, 0, 0, 1});
  }
  // Scripts the verdict poll's reply: byte 4 is code 1, which the edge tests read back as
  // kVerdictLampRange. Then come axis and side, then the first and last lamps as big-endian 16-bit
  // values; for example, first = 300 gives bytes 0x01, 0x2C.
  void Verdict(int axis, int side, int first, int last) {
    fake.verdictReply[4] = 1;
    fake.verdictReply[5] = static_cast<std::uint8_t>(axis);
    fake.verdictReply[6] = static_cast<std::uint8_t>(side);
    fake.verdictReply[7] = static_cast<std::uint8_t>(first >> 8);
    fake.verdictReply[8] = static_cast<std::uint8_t>(first);
    fake.verdictReply[9] = static_cast<std::uint8_t>(last >> 8);
    fake.verdictReply[10] = static_cast<std::uint8_t>(last);
  }
};

// A show-all cycle that also has a pending LED-on request.
TEST_F(Check, ACycleForcesValuesAndMiddleAndSendsShowAll) {
  scan.showAll = 1;
  scan.ledOnRequest = 1;
  scan.CheckTick();
  EXPECT_EQ(ProcessScanSelection().showValue.load(), 1);
  EXPECT_EQ(ProcessScanSelection().mode.load(), kModeMiddle);
  const auto written = Written();
  ASSERT_FALSE(written.empty());
  // The cycle's first write, before any block request, must be exactly this report.
  EXPECT_EQ(written[0], MakeReport({0xFD, 0xA5, 0x06, 0, 0, 1}));
  // The LED-on request is consumed without a command.
  EXPECT_EQ(scan.ledOnRequest.load(), 0);
  // CountCommand matches bytes 1 and 2 of each written report, so zero means no report of that
  // group and sub-command went out.
  EXPECT_EQ(CountCommand(written, 0xA8, 0x08), 0);
  // verdictReply is left all zero (code 0, a pass), so bottom and top are both copies of the X
  // values, and left and right are copies of the Y values.
  EXPECT_EQ(scan.bottom, LampValues(10, 150));
  EXPECT_EQ(scan.top, LampValues(10, 150));
  EXPECT_EQ(scan.left, LampValues(6, 160));
  EXPECT_EQ(scan.right, LampValues(6, 160));
}

TEST_F(Check, IdleCycleSendsOnlyInitPower) {
  // Idle: only the init-power request is pending.
  scan.running = 0;
  scan.initPowerRequest = 1;
  scan.CheckTick();
  EXPECT_EQ(Written(), std::vector<Report>{MakeReport({0xFD, 0xA2, 0x09})});
  // The fixture records each pause instead of sleeping; the idle cycle makes exactly one, of 300
  // ms.
  EXPECT_EQ(sleeps, std::vector<int>{300});
}

TEST_F(Check, InitPowerDoesNotEndARunningCycle) {
  scan.initPowerRequest = 1;
  scan.CheckTick();
  // The init-power command is still the first write, and the read that follows fills the edges.
  EXPECT_TRUE(IsCommand(Written()[0], 0xA2, 0x09));
  EXPECT_EQ(scan.bottom.size(), 10u);
}

TEST_F(Check, AShortAxisLeavesTheEdgesAsTheyWere) {
  scan.bottom = scan.top = {1};
  scan.left = scan.right = {2};
  // Sixty X lamps, but the first block answered carries only 55 values: the fake fills bytes 9 to
  // 63 of a 64-byte report, and 64 - 9 = 55.
  UseInfo(SignalInfo(60, 6));
  fake.badStatusFromBlock = 1;  // X ends after its first block
  scan.CheckTick();
  // The 55 lamps read before the bad status are kept, leaving the axis short of its 60 lamps.
  EXPECT_EQ(scan.values[kAxisX].size(), 55u);
  // Because X came back short, the edges preset to {1} and {2} are left untouched and no verdict
  // poll is sent.
  EXPECT_EQ(scan.bottom, LampValues{1});
  EXPECT_EQ(scan.left, LampValues{2});
  EXPECT_EQ(CountCommand(Written(), 0xA6, 0x02), 0);
}

TEST_F(Check, AFailedReadEmptiesTheValuesAndStopsThePanel) {
  scan.values[kAxisX] = {1};
  scan.fluctuation[kAxisX] = {5};
  // Set here so the test can see the failure switch inspecting off.
  InspectMode() = 1;
  int stops = 0;
  SetScanFailedCallback([&] { ++stops; });
  // Every write fails, so the cycle's first request fails.
  link.transport->SetWritesFail(true);
  scan.CheckTick();
  EXPECT_TRUE(scan.values[kAxisX].empty());
  EXPECT_EQ(scan.fluctuation[kAxisX], LampValues{5}) << "only the values are emptied";
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(InspectMode().load(), 0);
  // After the failure the scan pauses once, for 1000 ms.
  EXPECT_EQ(SleepsOf(1000), 1);
}

// The edges and the verdict of the last good cycle must not stand for a frame that no longer
// answers: a failed cycle empties them and says that it failed, until a cycle reads again.
TEST_F(Check, AFailedCycleDropsTheLastGoodPictureAndSaysSo) {
  // Code 0 in byte 4 is read back as kVerdictPass.
  fake.verdictReply[4] = 0;  // a pass
  scan.CheckTick();
  ASSERT_EQ(scan.bottom.size(), 10u);
  ASSERT_EQ(ProcessSignalVerdict().Code(), kVerdictPass);
  EXPECT_EQ(scan.checkFailed.load(), 0);

  // The next cycle fails outright.
  link.transport->SetWritesFail(true);
  scan.CheckTick();
  EXPECT_TRUE(scan.bottom.empty() && scan.top.empty() && scan.left.empty() && scan.right.empty());
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
  EXPECT_EQ(scan.checkFailed.load(), 1);

  // Writes work again, so the next cycle rebuilds the edges and clears checkFailed.
  link.transport->SetWritesFail(false);
  scan.CheckTick();
  EXPECT_EQ(scan.checkFailed.load(), 0);
  EXPECT_EQ(scan.bottom.size(), 10u);
}

// A stopped check asks for its picture to be dropped; the worker does it before its next
// drawing, so the next session starts from an empty frame.
TEST_F(Check, ClearingTheCheckEmptiesItsArraysAndFailure) {
  // One good cycle fills the arrays, then a failing one sets checkFailed.
  scan.CheckTick();
  link.transport->SetWritesFail(true);
  scan.CheckTick();
  // The arrays are refilled by hand so ClearCheck has something to empty in each of them.
  scan.values[kAxisX] = {3};
  scan.bottom = scan.top = {1};
  scan.left = scan.right = {2};
  scan.ClearCheck();
  EXPECT_TRUE(scan.values[kAxisX].empty() && scan.values[kAxisY].empty());
  EXPECT_TRUE(scan.bottom.empty() && scan.top.empty() && scan.left.empty() && scan.right.empty());
  EXPECT_EQ(scan.checkFailed.load(), 0);
}

TEST_F(Check, NoPollingOnOldFirmware) {
  // Version 4204, below the default 4401 that SignalInfo sets.
  UseInfo(SignalInfo(10, 6, "4204"));
  // A verdict left over from before, so the test can see it dropped to kVerdictNone.
  ProcessSignalVerdict().Set({1, 0, 0, 1, 1});
  // The fake would answer a lamp-range verdict if polled; the zero count below shows it never is.
  Verdict(0, 0, 1, 1);
  scan.CheckTick();
  EXPECT_EQ(CountCommand(Written(), 0xA6, 0x02), 0);
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
  // The edges are still built from the values.
  EXPECT_EQ(scan.top, LampValues(10, 150));
}

// One edge case: the verdict's axis, side and lamp range, plus, for each edge, the indices whose
// value the verdict changes.
struct EdgeCase {
  const char* name;
  int axis;
  int side;
  int first;
  int last;
  // Expected changes: index -> value, per edge.
  std::map<int, int> top, bottom, left, right;
};

class EdgeArrays : public Check, public ::testing::WithParamInterface<EdgeCase> {};

// Overwrites each listed index of a copy of v; every index in the cases lies inside the array it
// is applied to.
LampValues Apply(LampValues v, const std::map<int, int>& changes) {
  for (auto [i, value] : changes) v[static_cast<std::size_t>(i)] = value;
  return v;
}

// How to read the cases. On X, a sender range (side 0) sets those top lamps to 80, while a
// receiver range sets top to 0 and bottom to 80. Y does the same with left and right, and any
// nonzero side, such as 7, counts as receiver. A range 8..300 on the 10-lamp X marks only lamps 8
// and 9. A range 6..9 on the 6-lamp Y (indices 0 to 5) and a backwards 5..2 change nothing.
TEST_P(EdgeArrays, ALampRangeVerdictMarksTheFaultySide) {
  const EdgeCase& c = GetParam();
  Verdict(c.axis, c.side, c.first, c.last);
  scan.CheckTick();
  ASSERT_EQ(ProcessSignalVerdict().Code(), kVerdictLampRange);
  EXPECT_EQ(scan.top, Apply(LampValues(10, 150), c.top));
  EXPECT_EQ(scan.bottom, Apply(LampValues(10, 150), c.bottom));
  EXPECT_EQ(scan.left, Apply(LampValues(6, 160), c.left));
  EXPECT_EQ(scan.right, Apply(LampValues(6, 160), c.right));
}

// T = 2 x threshold 40 = 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, EdgeArrays,
    ::testing::Values(EdgeCase{"XReceiverOneLamp", 0, 1, 3, 3, {{3, 0}}, {{3, 80}}, {}, {}},
                      EdgeCase{"XSender", 0, 0, 2, 4, {{2, 80}, {3, 80}, {4, 80}}, {}, {}, {}},
                      EdgeCase{"YSender", 1, 0, 0, 1, {}, {}, {{0, 80}, {1, 80}}, {}},
                      EdgeCase{"YReceiverSideAnyNonZero", 1, 7, 5, 5, {}, {}, {{5, 0}}, {{5, 80}}},
                      // Bounded to the axis: the end is clamped, a start past the axis is ignored.
                      EdgeCase{"RangeRunsOffTheAxis", 0, 0, 8, 300, {{8, 80}, {9, 80}}, {}, {}, {}},
                      EdgeCase{"RangeStartsPastTheAxis", 1, 1, 6, 9, {}, {}, {}, {}},
                      EdgeCase{"RangeBackwards", 0, 0, 5, 2, {}, {}, {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Weak-lamp check: modelText with a listed model, Middle, a pass verdict.
struct WeakCase {
  const char* name;
  const char* model;
  int mode;
  int code;
  // How many X lamps are set to 67, just below 1.7 x 40 = 68.
  int weakX;
  // How many Y lamps are set to 0.
  int weakY;
  int expectedCode;
};

class WeakLamps : public SignalTest, public ::testing::WithParamInterface<WeakCase> {};

TEST_P(WeakLamps, MoreThanFiveLampsBelow1Point7ThresholdFailAPass) {
  const WeakCase& c = GetParam();
  DeviceInfo info = SignalInfo(20, 12);
  info.modelText = c.model;
  UseInfo(info);
  // The last field is on, so verdicts are on; the mode varies per case.
  Select({c.mode, 1, 0, 0, 0, 1});
  ProcessSignalVerdict().Set({c.code, 0, 0, 0, 0});
  // Threshold 40: 68 is 1.7 x 40 and not weak, 67 is.
  scan.values[kAxisX] = LampValues(20, 68);
  // All Y lamps are at 200, so only the chosen lamps count as weak.
  scan.values[kAxisY] = LampValues(12, 200);
  for (int i = 0; i < c.weakX; ++i) scan.values[kAxisX][static_cast<std::size_t>(i)] = 67;
  for (int i = 0; i < c.weakY; ++i) scan.values[kAxisY][static_cast<std::size_t>(i)] = 0;
  scan.WeakLampCheck();
  // A pass (0) becomes 2 only in Middle, on a listed model, with more than five weak lamps on one
  // axis. Every other case leaves the code as it was set.
  EXPECT_EQ(ProcessSignalVerdict().Code(), c.expectedCode);
}

// Listed models still match with text around them ("XY-TQ65-A", "aTQ55"). "TQ66 TQ5" is not
// listed, even with every lamp weak. Codes 3 and -1 stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeakLamps,
    ::testing::Values(WeakCase{"FiveWeak", "XY-TQ65-A", kModeMiddle, 0, 5, 0, 0},
                      WeakCase{"SixWeak", "XY-TQ65-A", kModeMiddle, 0, 6, 0, 2},
                      WeakCase{"SixWeakOnY", "TQ86", kModeMiddle, 0, 0, 6, 2},
                      WeakCase{"OtherModels", "TQ66 TQ5", kModeMiddle, 0, 20, 12, 0},
                      WeakCase{"TQ75", "TQ75", kModeMiddle, 0, 6, 0, 2},
                      WeakCase{"TQ55", "aTQ55", kModeMiddle, 0, 6, 0, 2},
                      WeakCase{"NotMiddle", "TQ65", kModeForward2, 0, 20, 12, 0},
                      WeakCase{"NotAPass", "TQ65", kModeMiddle, 3, 20, 12, 3},
                      WeakCase{"NoVerdict", "TQ65", kModeMiddle, -1, 20, 12, -1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SignalTest, WeakLampCheckSkipsAShortAxisAndNeedsVerdictsOn) {
  DeviceInfo info = SignalInfo(20, 12);
  info.modelText = "TQ65";
  UseInfo(info);
  Select({kModeMiddle, 1, 0, 0, 0, 1});
  ProcessSignalVerdict().Set({0, 0, 0, 0, 0});
  // 19 values for a 20-lamp axis: the short axis is skipped, so even all-zero values leave the
  // pass.
  scan.values[kAxisX] = LampValues(19, 0);  // short: not counted
  scan.values[kAxisY] = LampValues(12, 200);
  scan.WeakLampCheck();
  EXPECT_EQ(ProcessSignalVerdict().Code(), 0);

  // Full length and all zero, so 20 weak lamps, but the last field now turns verdicts off.
  scan.values[kAxisX] = LampValues(20, 0);
  Select({kModeMiddle, 1, 0, 0, 0, 0});
  scan.WeakLampCheck();
  EXPECT_EQ(ProcessSignalVerdict().Code(), 0);
  Select({kModeMiddle, 1, 0, 0, 0, 1});
  scan.WeakLampCheck();
  // Verdicts are back on, and the same values turn the pass into 2.
  EXPECT_EQ(ProcessSignalVerdict().Code(), 2);
}

}  // namespace
}  // namespace ostrel::testing
