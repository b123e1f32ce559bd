// Block reads of the lamp signals: splitting into requests, short passes, retries.
#include <gtest/gtest.h>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

struct SplitCase {
  const char* name;
  int kind;
  int axis;
  int mode;
  int lamps;
  std::vector<BlockAsk> asks;
};

class BlockSplit : public SignalTest, public ::testing::WithParamInterface<SplitCase> {};

// Each case reads one whole axis and checks four things: the values, the order of the block
// requests, one 3 ms wait per request, and the bytes of every request. For example, 56 lamps give
// a request for 55 lamps at 0 and a request for 1 lamp at 55, with two waits. NoLamps gives no
// request and no wait.
TEST_P(BlockSplit, WholeAxisGoesOutInBlocksOf55ThreeMillisecondsApart) {
  const SplitCase& c = GetParam();
  // The other axis gets 7 lamps, so a split that used the wrong axis's lamp count would produce
  // different asks.
  UseInfo(c.axis == kAxisX ? SignalInfo(c.lamps, 7) : SignalInfo(7, c.lamps));
  const int channel = ScanChannel(c.kind, c.axis, c.mode);
  fake.SetChannel(channel, Ramp(c.lamps, 3));

  // A whole-axis read replaces what `out` held, so these three placeholder values must not
  // survive.
  LampValues out{1, 2, 3};  // emptied first
  ASSERT_EQ(scan.ReadSignalBlock(c.kind, c.axis, c.mode, SignalScan::kWholeAxis, out), kOk);

  EXPECT_EQ(out, Ramp(c.lamps, 3));
  EXPECT_EQ(BlockAsks(Written()), c.asks);
  // The spacing wait follows every block of the pass, including the last one.
  EXPECT_EQ(sleeps, std::vector<int>(c.asks.size(), 3));
  // Byte for byte: nothing but the named fields is set.
  for (const Report& r : Written()) {
    // Only bytes 5 to 10 are copied from the sent report. Any other nonzero byte, or a header
    // other than FD A5 01, makes the comparison fail.
    Report expected{};
    expected[0] = 0xFD;
    expected[1] = 0xA5;
    expected[2] = 0x01;
    expected[5] = r[5];
    expected[6] = r[6];
    expected[7] = r[7];
    expected[8] = r[8];
    expected[9] = r[9];
    expected[10] = r[10];
    EXPECT_EQ(r, expected);
  }
}

// In ValueYBehind1LongAxis, 300 lamps give five full blocks at 0, 55, 110, 165 and 220, and then
// 300 - 275 = 25 lamps at 275.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockSplit,
    ::testing::Values(
        SplitCase{"NoLamps", kSignalValue, kAxisX, kModeMiddle, 0, {}},
        SplitCase{"OneBlock", kSignalValue, kAxisX, kModeMiddle, 55, {{2, 0, 55, 3}}},
        SplitCase{
            "FiftySix", kSignalValue, kAxisX, kModeMiddle, 56, {{2, 0, 55, 3}, {2, 55, 1, 3}}},
        SplitCase{"PowerYForward1", kSignalPower, kAxisY, kModeForward1, 55, {{13, 0, 55, 4}}},
        SplitCase{"StandardXBehind2", kSignalStandard, kAxisX, kModeBehind2, 1, {{10, 0, 1, 1}}},
        SplitCase{"ValueYBehind1LongAxis",
                  kSignalValue,
                  kAxisY,
                  kModeBehind1,
                  300,
                  {{5, 0, 55, 2},
                   {5, 55, 55, 2},
                   {5, 110, 55, 2},
                   {5, 165, 55, 2},
                   {5, 220, 55, 2},
                   {5, 275, 25, 2}}},
        SplitCase{"PowerXForward2",
                  kSignalPower,
                  kAxisX,
                  kModeForward2,
                  60,
                  {{12, 0, 55, 5}, {12, 55, 5, 5}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Offset 8 of every block reply is forced to 10. The asks still advance by 55 and end with 120 -
// 110 = 10, while only 10 values per reply are kept: 3 × 10 = 30.
TEST_F(SignalTest, TheRequestCountDecidesTheNextBlockWhateverTheReplyHolds) {
  UseInfo(SignalInfo(120, 0));
  // The frame answers fewer values than asked: the next block still starts 55 further on.
  link.Respond([this](const Report& q) {
    auto replies = fake.Answer(q);
    if (IsScanBlock(q)) replies[0][8] = 10;
    return replies;
  });
  LampValues out;
  ASSERT_EQ(scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, out),
            kOk);
  EXPECT_EQ(BlockAsks(Written()),
            (std::vector<BlockAsk>{{2, 0, 55, 3}, {2, 55, 55, 3}, {2, 110, 10, 3}}));
  EXPECT_EQ(out.size(), 30u);
}

// The count byte claims 200 values, but the result is exactly the 55 values asked for and
// answered. No value is taken from past the reply.
TEST_F(SignalTest, ACountByteBeyondTheReportIsCutToItsValues) {
  UseInfo(SignalInfo(55, 0));
  fake.SetChannel(2, Ramp(55, 100));
  link.Respond([this](const Report& q) {
    auto replies = fake.Answer(q);
    if (IsScanBlock(q)) replies[0][8] = 200;
    return replies;
  });
  LampValues out;
  ASSERT_EQ(scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, out),
            kOk);
  EXPECT_EQ(out, Ramp(55, 100));
}

// The fake answers with a bad status from the second block on. The read keeps the first 55 values,
// returns kOk, and sends neither a third block nor a second pass.
TEST_F(SignalTest, AWrongStatusEndsThePassShortWithoutError) {
  UseInfo(SignalInfo(150, 0));
  fake.SetChannel(2, Ramp(150));
  fake.badStatusFromBlock = 1;
  LampValues out;
  ASSERT_EQ(scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, out),
            kOk);
  EXPECT_EQ(out, Ramp(55));
  // No third block and no second pass.
  EXPECT_EQ(BlockAsks(Written()).size(), 2u);
}

// The request starts at lamp 55 in a 60-entry vector. Entries 55 to 59 are overwritten and 60 to
// 109 are appended, while entry 54 keeps its 7.
TEST_F(SignalTest, SingleBlockOverwritesInPlaceAndAppendsBeyond) {
  UseInfo(SignalInfo(120, 0));
  fake.SetChannel(8, Ramp(120, 50));  // standard X, Middle
  LampValues out(60, 7);
  ASSERT_EQ(scan.ReadSignalBlock(kSignalStandard, kAxisX, kModeMiddle, 55, out), kOk);
  EXPECT_EQ(BlockAsks(Written()), (std::vector<BlockAsk>{{8, 55, 55, 3}}));
  ASSERT_EQ(out.size(), 110u);
  EXPECT_EQ(out[54], 7);
  for (std::size_t i = 55; i < 110; ++i) EXPECT_EQ(out[i], static_cast<int>(50 + i)) << i;
  EXPECT_TRUE(sleeps.empty()) << "a single block is sent without the block spacing";

  // Written reports are cleared, so the next expectation sees only the second single-block
  // request.
  link.transport->ClearWritten();
  // A start of 110 on a 120-lamp axis asks for the remaining 10 lamps, which grows `out` from 110
  // to 120.
  ASSERT_EQ(scan.ReadSignalBlock(kSignalStandard, kAxisX, kModeMiddle, 110, out), kOk);
  EXPECT_EQ(BlockAsks(Written()), (std::vector<BlockAsk>{{8, 110, 10, 3}}));
  EXPECT_EQ(out.size(), 120u);
}

// A start at or beyond the axis length returns kOk without writing a request or touching `out`.
TEST_F(SignalTest, SingleBlockPastTheAxisSendsNothing) {
  UseInfo(SignalInfo(50, 0));
  LampValues out(50, 1);
  EXPECT_EQ(scan.ReadSignalBlock(kSignalStandard, kAxisX, kModeMiddle, 55, out), kOk);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(out, LampValues(50, 1));
}

// Link errors repeat the whole pass; passes are counted by their block spacing.
struct RetryCase {
  // The number of leading passes whose writes fail.
  int failingPasses;
  int expectedResult;
  int expectedPasses;
};

class ReadRetry : public SignalTest, public ::testing::WithParamInterface<RetryCase> {};

// With 30 lamps, each pass is one block, so the sleep hook counts passes. The expectations hold
// only if the spacing wait precedes a block's request: the hook decides whether that pass's write
// fails. Case {1, kOk, 2} traces as follows. Pass 1 sets the failure flag, so its write fails.
// Pass 2 clears the flag, so it succeeds.
TEST_P(ReadRetry, LinkErrorsRepeatThePassUpTo42Times) {
  const RetryCase& c = GetParam();
  UseInfo(SignalInfo(30, 0));
  fake.SetChannel(2, Ramp(30, 9));
  int passes = 0;
  onSleep = [&](std::chrono::milliseconds) {
    ++passes;
    link.transport->SetWritesFail(passes <= c.failingPasses);
  };
  LampValues out;
  EXPECT_EQ(scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, out),
            c.expectedResult);
  EXPECT_EQ(passes, c.expectedPasses);
  if (c.expectedResult == kOk) {
    EXPECT_EQ(out, Ramp(30, 9));
  }
}

// Forty-one failures are still recovered on pass 42. Forty-two or more failures give ERR_WRITE
// after exactly 42 passes.
INSTANTIATE_TEST_SUITE_P(Cases, ReadRetry,
                         ::testing::Values(RetryCase{0, kOk, 1}, RetryCase{1, kOk, 2},
                                           RetryCase{41, kOk, 42}, RetryCase{42, ERR_WRITE, 42},
                                           RetryCase{1000, ERR_WRITE, 42}));

// Two blocks per pass. Only the fourth would-be wait is absent: block 2 of pass 1 fails, and the
// retry starts again at lamp 0, which gives 2 + 2 = 4 waits.
TEST_F(SignalTest, ALaterBlockFailingRestartsTheWholeAxis) {
  UseInfo(SignalInfo(110, 0));
  fake.SetChannel(2, Ramp(110, 1));
  int blocks = 0;
  onSleep = [&](std::chrono::milliseconds) {
    ++blocks;
    link.transport->SetWritesFail(blocks == 2);  // second block of the first pass
  };
  LampValues out;
  ASSERT_EQ(scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, out),
            kOk);
  EXPECT_EQ(blocks, 4);
  EXPECT_EQ(out, Ramp(110, 1)) << "the first pass's values must not be kept twice";
}

// This test does not use the SignalTest fixture, so it resets the diagnostics state and builds its
// own link, scan and device info. Every write fails from the start.
TEST(SignalReadNoFrame, SingleBlockGivesUpAfter42Passes) {
  ResetDiagnosticsState();
  LinkFixture link;
  link.transport->SetWritesFail(true);
  SignalScan scan(*link.device);
  link.device->SetInfo(SignalInfo(100, 0));
  LampValues out;
  EXPECT_EQ(scan.ReadSignalBlock(kSignalStandard, kAxisX, kModeMiddle, 0, out), ERR_WRITE);
  // Every failing pass drops the device, so each pass opens it once.
  EXPECT_EQ(link.transport->OpenCount(), 42);
}

}  // namespace
}  // namespace ostrel::testing
