// The bar-chart cycle: request flags, idle cycles, cadences, failure and the verdict poll.
#include <gtest/gtest.h>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

// Gives 4 X lamps and 3 Y lamps distinct values on channels 2 and 3, which a Middle-mode value
// read uses. Cycles stay idle unless a test sets `scan.running`.
class Tick : public SignalTest {
 protected:
  void SetUp() override {
    UseInfo(SignalInfo(4, 3));
    fake.SetChannel(2, {100, 101, 102, 103});
    fake.SetChannel(3, {110, 111, 112});
  }
  // Puts one marker value in every array of both axes, so a test can see that a cycle emptied
  // them.
  void FillArrays() {
    for (int a = 0; a < 2; ++a) {
      scan.values[a] = {1};
      scan.fluctuation[a] = {2};
      scan.power[a] = {3};
      scan.standard[a] = {4};
    }
  }
  bool ArraysEmpty() const {
    for (int a = 0; a < 2; ++a) {
      if (!scan.values[a].empty() || !scan.fluctuation[a].empty() || !scan.power[a].empty() ||
          !scan.standard[a].empty()) {
        return false;
      }
    }
    return true;
  }
};

// When the scan is not running, a cycle empties all arrays, waits 300 ms once, and writes nothing.
TEST_F(Tick, IdleCycleEmptiesTheArraysAndWaits300) {
  FillArrays();
  scan.ScanTick();
  EXPECT_TRUE(ArraysEmpty());
  EXPECT_EQ(sleeps, std::vector<int>{300});
  EXPECT_TRUE(Written().empty());
}

// `flag` points to an atomic request member, so one test body can raise any request. `ledState` is
// what ledSetRequest sends in the last byte.
struct FlagCase {
  const char* name;
  std::atomic<int> SignalScan::*flag;
  int ledState;
  std::vector<Report> expected;  // the requests of the cycle, in order
  std::vector<int> expectedSleeps;
};

class RequestFlags : public Tick, public ::testing::WithParamInterface<FlagCase> {};

// The flag is raised once. The first cycle sends exactly the expected reports and clears the flag,
// and a second cycle sends nothing.
TEST_P(RequestFlags, AFlagSendsItsCommandOnceAndIsCleared) {
  const FlagCase& c = GetParam();
  scan.ledState = c.ledState;
  (scan.*c.flag) = 1;
  scan.ScanTick();
  EXPECT_EQ(Written(), c.expected);
  EXPECT_EQ(sleeps, c.expectedSleeps);
  EXPECT_EQ((scan.*c.flag).load(), 0);
  link.transport->ClearWritten();
  scan.ScanTick();
  EXPECT_TRUE(Written().empty()) << "sent again";
}

// LedOn sends 1 even though ledState is 0. LedSet copies ledState, which is 0 in one case and 1 in
// the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestFlags,
    ::testing::Values(FlagCase{"LedOn",
                               &SignalScan::ledOnRequest,
                               0,
                               {MakeReport({0xFD, 0xA8, 0x08, 0, 0, 1})},
                               {300}},
                      FlagCase{"LedSetOff",
                               &SignalScan::ledSetRequest,
                               0,
                               {MakeReport({0xFD, 0xA8, 0x08, 0, 0, 0})},
                               {300}},
                      FlagCase{"LedSetOn",
                               &SignalScan::ledSetRequest,
                               1,
                               {MakeReport({0xFD, 0xA8, 0x08, 0, 0, 1})},
                               {300}},
                      // InitPower ends the cycle after its own 100 ms wait: no idle wait.
                      FlagCase{"InitPower",
                               &SignalScan::initPowerRequest,
                               0,
                               {MakeReport({0xFD, 0xA2, 0x09})},
                               {100}}),
    [](const auto& p) { return std::string(p.param.name); });

// All three requests are raised. Only one A8 08 report goes out, and ledSetRequest stays 1, so the
// LED report sent is ledOn's. Init power follows and ends the cycle, so neither the pending LED
// set nor any read happens.
TEST_F(Tick, InitPowerEndsARunningCycleBeforeAnyRead) {
  scan.running = 1;
  Select({kModeMiddle, 1, 0, 0, 0, 0});
  scan.initPowerRequest = 1;
  scan.ledOnRequest = 1;
  scan.ledSetRequest = 1;
  scan.ScanTick();
  ASSERT_EQ(Written().size(), 2u);
  EXPECT_TRUE(IsCommand(Written()[0], 0xA8, 0x08));
  EXPECT_TRUE(IsCommand(Written()[1], 0xA2, 0x09));
  EXPECT_EQ(scan.ledSetRequest.load(), 1) << "served at the next cycle";
  EXPECT_TRUE(scan.values[kAxisX].empty());
}

// Code 0 is stored first, and the request must turn it into kVerdictNone and clear itself.
TEST_F(Tick, ClearVerdictRequestClearsTheCode) {
  ProcessSignalVerdict().Set({0, 0, 0, 0, 0});
  scan.clearVerdictRequest = 1;
  scan.ScanTick();
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
  EXPECT_EQ(scan.clearVerdictRequest.load(), 0);
}

// Smoothing is off, so the stored values equal the raw replies. Each axis fits one block: channel
// 2 with 4 lamps and channel 3 with 3 lamps.
TEST_F(Tick, RunningCycleReadsBothAxes) {
  scan.running = 1;
  scan.smoothing = 0;
  Select({kModeMiddle, 1, 0, 0, 0, 0});
  scan.ScanTick();
  EXPECT_EQ(scan.values[kAxisX], (LampValues{100, 101, 102, 103}));
  EXPECT_EQ(scan.values[kAxisY], (LampValues{110, 111, 112}));
  EXPECT_EQ(BlockAsks(Written()), (std::vector<BlockAsk>{{2, 0, 4, 3}, {3, 0, 3, 3}}));
}

// The cadence counts 0 to 16. Power is read on counts 15 and 16 and nothing else is selected, so
// 40 cycles read on 15, 16, 32 and 33. Each of these reads both axes on channels 14 and 15.
TEST_F(Tick, PowerIsReadOnTwoCyclesOfSeventeen) {
  scan.running = 1;
  Select({kModeMiddle, 0, 0, 1, 0, 0});
  fake.SetChannel(14, {7, 7, 7, 7});
  std::vector<int> powerCycles;
  for (int i = 0; i < 40; ++i) {
    link.transport->ClearWritten();
    scan.ScanTick();
    const auto asks = BlockAsks(Written());
    if (!asks.empty()) {
      EXPECT_EQ(asks, (std::vector<BlockAsk>{{14, 0, 4, 3}, {15, 0, 3, 3}})) << i;
      powerCycles.push_back(i);
    }
  }
  EXPECT_EQ(powerCycles, (std::vector<int>{15, 16, 32, 33}));
  EXPECT_EQ(scan.power[kAxisX], (LampValues{7, 7, 7, 7}));
}

// Every 11th cycle reads one block per axis, and the start moves 55 lamps on at each refresh. At
// 110, Y (60 lamps) is skipped. At 165, both axes are past their ends, so the start returns to 0.
TEST_F(Tick, StandardRefreshesOneBlockPerAxisEveryEleventhCycle) {
  UseInfo(SignalInfo(120, 60));
  fake.SetChannel(8, Ramp(120, 1));
  fake.SetChannel(9, Ramp(60, 2));
  scan.running = 1;
  Select({kModeMiddle, 0, 0, 0, 1, 0});
  std::vector<std::pair<int, std::vector<BlockAsk>>> reads;
  for (int i = 0; i < 45; ++i) {
    link.transport->ClearWritten();
    scan.ScanTick();
    const auto asks = BlockAsks(Written());
    if (!asks.empty()) reads.emplace_back(i, asks);
  }
  const std::vector<std::pair<int, std::vector<BlockAsk>>> expected = {
      {10, {{8, 0, 55, 3}, {9, 0, 55, 3}}},
      {21, {{8, 55, 55, 3}, {9, 55, 5, 3}}},
      {32, {{8, 110, 10, 3}}},
      {43, {{8, 0, 55, 3}, {9, 0, 55, 3}}},  // 165 is past 120: back to the start
  };
  EXPECT_EQ(reads, expected);
  EXPECT_EQ(scan.standard[kAxisX], Ramp(120, 1));
  EXPECT_EQ(scan.standard[kAxisY], Ramp(60, 2));
}

// All writes fail. The 42 waits of 3 ms belong to the X read's passes, so Y is never tried. They
// are followed by one 1000 ms wait. The failure callback runs once, after the arrays are emptied,
// and inspect mode is cleared.
TEST_F(Tick, AFailedCycleEmptiesTheArraysStopsThePanelAndLeavesInspectMode) {
  scan.running = 1;
  Select({kModeMiddle, 1, 0, 0, 0, 1});
  FillArrays();
  InspectMode() = 1;
  const SignalVerdict before{1, 0, 1, 3, 4};
  ProcessSignalVerdict().Set(before);
  int stops = 0;
  SetScanFailedCallback([&] {
    ++stops;
    EXPECT_TRUE(ArraysEmpty()) << "the panel hears of it after the arrays are emptied";
  });
  link.transport->SetWritesFail(true);

  scan.ScanTick();

  EXPECT_TRUE(ArraysEmpty());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(InspectMode().load(), 0);
  EXPECT_EQ(SleepsOf(3), 42) << "the X read is tried 42 times";
  EXPECT_EQ(SleepsOf(1000), 1);
  // The poll after the failure fails too: the verdict stays as it was.
  EXPECT_EQ(ProcessSignalVerdict().Get(), before);
}

// With writes failing, cycles 0 to 14 write nothing, so nothing fails and no 1000 ms wait occurs.
// The counter still moves through the failed cycle 15: cycle 16 reads, and the next cycle reads
// nothing.
TEST_F(Tick, AFailedCycleStillAdvancesThePowerCadence) {
  scan.running = 1;
  Select({kModeMiddle, 0, 0, 1, 0, 0});
  link.transport->SetWritesFail(true);
  for (int i = 0; i < 15; ++i) scan.ScanTick();  // cadence 0..14: no reads, nothing fails
  EXPECT_EQ(SleepsOf(1000), 0);
  scan.ScanTick();  // cadence 15: power is read and fails
  EXPECT_EQ(SleepsOf(1000), 1);
  link.transport->SetWritesFail(false);
  link.transport->ClearWritten();
  scan.ScanTick();  // cadence 16
  EXPECT_EQ(BlockAsks(Written()).size(), 2u);
  link.transport->ClearWritten();
  scan.ScanTick();  // back to 0
  EXPECT_TRUE(BlockAsks(Written()).empty());
}

// Firmware version text, the verdict switch, and whether a verdict poll is expected.
struct PollCase {
  const char* version;
  int verdictEnabled;
  bool polled;
};

class VerdictGate : public Tick, public ::testing::WithParamInterface<PollCase> {};

// The reply carries the code in byte 4, two further fields in bytes 5 and 6, and two big-endian
// words after them: 0x0102 = 258 and 0x0104 = 260. Version 4204 does not poll, and neither does a
// disabled verdict.
TEST_P(VerdictGate, PollingNeedsFirmwareAbove4204AndVerdictsOn) {
  const PollCase& c = GetParam();
  UseInfo(SignalInfo(4, 3, c.version));
  scan.running = 1;
  Select({kModeMiddle, 1, 0, 0, 0, c.verdictEnabled});
  ProcessSignalVerdict().Set({0, 0, 0, 0, 0});
  fake.verdictReply[4] = 1;
  fake.verdictReply[5] = 1;
  fake.verdictReply[6] = 1;
  fake.verdictReply[7] = 0x01;  // big-endian 258
  fake.verdictReply[8] = 0x02;
  fake.verdictReply[9] = 0x01;
  fake.verdictReply[10] = 0x04;
  scan.ScanTick();
  EXPECT_EQ(CountCommand(Written(), 0xA6, 0x02), c.polled ? 1 : 0);
  if (c.polled) {
    EXPECT_EQ(ProcessSignalVerdict().Get(), (SignalVerdict{1, 1, 1, 258, 260}));
    const Report poll = Written().back();
    EXPECT_EQ(poll, MakeReport({0xFD, 0xA6, 0x02}));
  } else {
    EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerdictGate,
                         ::testing::Values(PollCase{"4204", 1, false}, PollCase{"4205", 1, true},
                                           PollCase{"4401", 1, true}, PollCase{"4401", 0, false}));

// "停止" on the UI thread while the cycle reads: the cycle does not poll a verdict after it, so
// the cleared verdict stays cleared.
TEST_F(Tick, AStopDuringTheReadsPollsNoVerdict) {
  // The first spacing wait stops the scan and clears the verdict, as a stop on another thread
  // would. `exchange` makes only that first wait act.
  scan.running = 1;
  Select({kModeMiddle, 1, 0, 0, 0, 1});
  fake.verdictReply[4] = 0;  // a pass
  onSleep = [&](std::chrono::milliseconds) {
    if (scan.running.exchange(0) != 0) ProcessSignalVerdict().SetCode(kVerdictNone);
  };
  scan.ScanTick();
  EXPECT_EQ(CountCommand(Written(), 0xA6, 0x02), 0);
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
}

// Reply byte 0xFF must come out as code -1, not as 255.
TEST_F(Tick, APolledCodeIsASignedByte) {
  scan.running = 1;
  Select({kModeMiddle, 1, 0, 0, 0, 1});
  fake.verdictReply[4] = 0xFF;
  scan.ScanTick();
  EXPECT_EQ(ProcessSignalVerdict().Code(), -1);
}

// Constructing a scan resets the process-wide verdict to none.
TEST_F(Tick, ANewViewClearsTheVerdict) {
  ProcessSignalVerdict().Set({0, 1, 1, 2, 3});
  SignalScan another(*link.device);
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
}

}  // namespace
}  // namespace ostrel::testing
