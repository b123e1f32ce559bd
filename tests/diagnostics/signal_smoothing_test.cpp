// Smoothing over eight frames, the history reset on a mode change, and the fluctuation
// window, driven through whole scan cycles.
#include <gtest/gtest.h>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

class Smoothing : public SignalTest {
 protected:
  void SetUp() override {
    UseInfo(SignalInfo(1, 0));
    ScanSelection s;
    s.showValue = 1;
    Select(s);
    scan.running = 1;
  }
  // One cycle with lamp 0 of X at `v` (channel of the current mode).
  int Frame(int v) {
    fake.SetChannel(ScanChannel(kSignalValue, kAxisX, ProcessScanSelection().mode), {v});
    scan.ScanTick();
    return scan.values[kAxisX].empty() ? -1 : scan.values[kAxisX][0];
  }
};

struct SmoothCase {
  int threshold;
  int smoothing;
  int newValue;
  int expected;
};

class SmoothingCases : public Smoothing, public ::testing::WithParamInterface<SmoothCase> {};

TEST_P(SmoothingCases, AValueWithinAQuarterThresholdOfTheAverageTakesTheAverage) {
  const SmoothCase& c = GetParam();
  DeviceInfo info = SignalInfo(1, 0);
  info.signalThreshold = c.threshold;
  UseInfo(info);
  scan.smoothing = c.smoothing;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(Frame(100), 100);
  EXPECT_EQ(Frame(c.newValue), c.expected);
  if (c.smoothing == 1) {
    EXPECT_EQ(scan.history[kAxisX][7], LampValues{c.expected});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothingCases,
                         ::testing::Values(
                             // average 101 (811 / 8), difference 10: not below 40 / 4
                             SmoothCase{40, 1, 111, 111},
                             // average 101, difference 9
                             SmoothCase{40, 1, 110, 101},
                             // average 98 (789 / 8), difference 9
                             SmoothCase{40, 1, 89, 98},
                             // average 98 (788 / 8), difference 10
                             SmoothCase{40, 1, 88, 88}, SmoothCase{40, 0, 110, 110},
                             // a threshold of 0 smooths nothing
                             SmoothCase{0, 1, 101, 101}));

TEST_F(Smoothing, TheFirstFrameFillsEverySlotAndHistoryShiftsTowardsSlotZero) {
  Frame(100);
  for (const auto& slot : scan.history[kAxisX]) EXPECT_EQ(slot, LampValues{100});
  Frame(120);  // far from the average: kept raw
  Frame(140);
  EXPECT_EQ(scan.history[kAxisX][5], LampValues{100});
  EXPECT_EQ(scan.history[kAxisX][6], LampValues{120});
  EXPECT_EQ(scan.history[kAxisX][7], LampValues{140});
}

TEST_F(Smoothing, AShortAxisIsLeftRaw) {
  DeviceInfo info = SignalInfo(60, 0);
  UseInfo(info);
  fake.SetChannel(2, std::vector<int>(60, 8));
  fake.badStatusFromBlock = 1;  // every second block and later: the axis stops at 55
  scan.ScanTick();
  ASSERT_EQ(scan.values[kAxisX].size(), 55u);
  // Averaged over eight frames with only one present, 8 would become 1.
  EXPECT_EQ(scan.values[kAxisX], LampValues(55, 8));
}

struct ModeCase {
  int newMode;
  int expected;  // value of the first frame in the new mode
};

class ModeChange : public Smoothing, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeChange, ANewModeStartsFromAnEmptyHistory) {
  const ModeCase& c = GetParam();
  for (int i = 0; i < 8; ++i) Frame(100);
  ScanSelection s = ProcessScanSelection().Get();
  s.mode = c.newMode;
  scan.SetSelection(s);
  EXPECT_EQ(Frame(110), c.expected);
  if (c.newMode != kModeMiddle) {
    for (const auto& slot : scan.history[kAxisX]) EXPECT_EQ(slot, LampValues{110});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeChange,
                         ::testing::Values(ModeCase{kModeForward2, 110}, ModeCase{kModeMiddle, 101},
                                           ModeCase{kModeBehind1, 110}));

TEST_F(Smoothing, TheLastModeAppliedIsSharedByEveryView) {
  SignalScan other(*link.device);
  for (int i = 0; i < 8; ++i) Frame(100);
  ScanSelection s = ProcessScanSelection().Get();
  s.mode = kModeForward2;
  other.SetSelection(s);  // another view changed the mode first
  scan.SetSelection(s);   // no change any more for this one: its history stays
  EXPECT_EQ(Frame(110), 101);
}

class Fluctuation : public SignalTest {
 protected:
  void SetUp() override {
    UseInfo(SignalInfo(2, 1));
    ScanSelection s;
    s.showValue = 1;
    s.showFluctuation = 1;
    Select(s);
    scan.running = 1;
    scan.smoothing = 0;
  }
  void Frame(SignalScan& view, int x0, int x1, int y0) {
    fake.SetChannel(2, {x0, x1});
    fake.SetChannel(3, {y0});
    view.ScanTick();
  }
};

TEST_F(Fluctuation, TheEighthFrameGivesTheSpreadOfTheWindow) {
  const int xs[] = {10, 12, 9, 15, 10, 10, 10, 10};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(scan.fluctuation[kAxisX].empty()) << "before frame " << i + 1;
    Frame(scan, xs[i], 50, 200 - i);
  }
  EXPECT_EQ(scan.fluctuation[kAxisX], (LampValues{6, 0}));
  EXPECT_EQ(scan.fluctuation[kAxisY], (LampValues{7}));

  // The next window starts from the frame that closed this one (10) and takes eight more.
  const int next[] = {10, 10, 10, 20, 10, 10, 10, 10};
  for (int i = 0; i < 7; ++i) Frame(scan, next[i], 50, 100);
  EXPECT_EQ(scan.fluctuation[kAxisX], (LampValues{6, 0})) << "unchanged inside the window";
  Frame(scan, next[7], 50, 100);
  EXPECT_EQ(scan.fluctuation[kAxisX], (LampValues{10, 0}));
  EXPECT_EQ(scan.fluctuation[kAxisY], (LampValues{93}));
}

TEST_F(Fluctuation, TheWindowIsSharedByTheViews) {
  SignalScan other(*link.device);
  other.SetSleep([](std::chrono::milliseconds) {});
  other.running = 1;
  other.smoothing = 0;
  for (int i = 0; i < 4; ++i) Frame(scan, 10, 10, 10);
  for (int i = 0; i < 3; ++i) Frame(other, 10, 10, 10);
  Frame(other, 30, 10, 10);
  EXPECT_TRUE(scan.fluctuation[kAxisX].empty());
  EXPECT_EQ(other.fluctuation[kAxisX], (LampValues{20, 0}));
}

TEST_F(Fluctuation, ALampCountChangeRestartsTheWindow) {
  for (int i = 0; i < 5; ++i) Frame(scan, 10, 90, 10);
  UseInfo(SignalInfo(3, 1));
  fake.SetChannel(2, {40, 40, 40});
  for (int i = 0; i < 7; ++i) {
    scan.ScanTick();
    EXPECT_TRUE(scan.fluctuation[kAxisX].empty()) << i;
  }
  scan.ScanTick();
  EXPECT_EQ(scan.fluctuation[kAxisX], (LampValues{0, 0, 0}));
}

}  // namespace
}  // namespace ostrel::testing
