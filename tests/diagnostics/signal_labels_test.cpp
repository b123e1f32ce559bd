// Lamp locations and the texts of verdicts, labels and hovered lamps.
#include <gtest/gtest.h>

#include <thread>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

struct LocateCase {
  std::vector<int> boards;
  int n;
  LampPosition expected;
};

class Locate : public ::testing::TestWithParam<LocateCase> {};

// Lamp n is counted off board by board from 1. On boards {24, 40, 56}, lamp 100 passes the first
// two boards (24 and 40) and lands as lamp 36 of board 3.
TEST_P(Locate, WalksTheBoardsFromOne) {
  EXPECT_EQ(LocateLamp(GetParam().boards, GetParam().n), GetParam().expected);
}

// A lamp past the last board gives the next board number with lamp 0: 97 on {64, 32} is {3, 0},
// and with no boards the result is {1, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, Locate,
    ::testing::Values(LocateCase{{64, 32}, 1, {1, 1}}, LocateCase{{64, 32}, 64, {1, 64}},
                      LocateCase{{64, 32}, 65, {2, 1}}, LocateCase{{64, 32}, 96, {2, 32}},
                      LocateCase{{64, 32}, 97, {3, 0}}, LocateCase{{}, 5, {1, 0}},
                      LocateCase{{24, 40, 56}, 100, {3, 36}}));

TEST(LocateOnAxis, TakesTheAxisBoards) {
  DeviceInfo info;
  info.xBoards = {64, 64};
  info.yBoards = {48};
  // Lamp 70 on X boards {64, 64} is 70 - 64 = lamp 6 of board 2. Y's single 48-lamp board is
  // passed entirely, giving {2, 0}.
  EXPECT_EQ(LocateLamp(info, kAxisX, 70), (LampPosition{2, 6}));
  EXPECT_EQ(LocateLamp(info, kAxisY, 70), (LampPosition{2, 0}));
}

struct TextCase {
  // The verdict as {code, axis, side, first, last}.
  SignalVerdict verdict;
  std::vector<int> xBoards;
  std::string barChart;
  std::string deviceCheck;
};

class VerdictTexts : public ::testing::TestWithParam<TextCase> {};

// The range is zero-based in the verdict but shown from 1: first 69 is lamp 70, which on {64, 64}
// is lamp 6 of board 2.
TEST_P(VerdictTexts, EachViewShowsItsLine) {
  const TextCase& c = GetParam();
  DeviceInfo info;
  info.xBoards = c.xBoards;
  info.yBoards = {64, 32};
  EXPECT_EQ(BarChartVerdictLine(c.verdict, info), c.barChart);
  EXPECT_EQ(DeviceCheckVerdictDetail(c.verdict, info), c.deviceCheck);
}

// Side 0 reads S and side 1 reads R. Codes 0 and 5 to 7 have a bar-chart line only, codes 3 and 4
// have both texts, and codes 2, 8 and -1 have neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerdictTexts,
    ::testing::Values(
        TextCase{{1, 0, 1, 69, 71}, {64, 64}, "X_R Board-2(6-8 Lamp)", "X_R Board-2(6-8 Lamp)"},
        TextCase{{1, 0, 1, 70, 72}, {64, 64}, "X_R Board-2(7-9 Lamp)", "X_R Board-2(7-9 Lamp)"},
        TextCase{{1, 1, 0, 64, 64}, {}, "Y_S Board-2(1 Lamp)", "Y_S Board-2(1 Lamp)"},
        // The end lamp stays on the start lamp's board.
        TextCase{{1, 0, 0, 62, 66}, {64, 64}, "X_S Board-1(63-67 Lamp)", "X_S Board-1(63-67 Lamp)"},
        // Beyond the last board: board count + 1, lamp 1.
        TextCase{{1, 0, 5, 200, 203}, {64, 64}, "X_R Board-3(1-4 Lamp)", "X_R Board-3(1-4 Lamp)"},
        TextCase{{0, 0, 0, 0, 0}, {}, "PASS√", ""}, TextCase{{2, 0, 0, 0, 0}, {}, "", ""},
        TextCase{{3, 0, 0, 0, 0}, {}, "X signal block error", "X signal block error"},
        TextCase{{3, 1, 0, 0, 0}, {}, "Y signal block error", "Y signal block error"},
        TextCase{{4, 0, 0, 0, 0}, {}, "Screen object block", "Screen object block"},
        TextCase{{5, 0, 0, 0, 0}, {}, "通道1信号异常", ""},
        TextCase{{6, 0, 0, 0, 0}, {}, "通道2信号异常", ""},
        TextCase{{7, 0, 0, 0, 0}, {}, "通道3信号异常", ""}, TextCase{{8, 0, 0, 0, 0}, {}, "", ""},
        TextCase{{-1, 0, 0, 0, 0}, {}, "", ""}));

// BoardLayoutText is the bracketed tail of InfoLabelText; board sizes appear in their stored
// order, as in 56+40+32.
TEST(InfoTexts, SummaryAndBoardLayout) {
  DeviceInfo info;
  info.modelText = "ABC";
  info.versionText = "4401";
  info.checksumText = "1A2B";
  info.maxPointsText = "10";
  info.xBoards = {64, 64};
  info.yBoards = {48};
  EXPECT_EQ(InfoLabelText(info), "ABC|4401|1A2B|10    [X:64+64·Y:48]");
  EXPECT_EQ(BoardLayoutText(info), "[X:64+64·Y:48]");
  info.xBoards = {24};
  info.yBoards = {56, 40, 32};
  EXPECT_EQ(BoardLayoutText(info), "[X:24·Y:56+40+32]");
}

// Pair labels.
struct PairCase {
  const char* name;
  const char* version;
  int mode;
  int axis;
  int hoverLamp;
  int showAll;
  int twos;  // lamps of the hovered axis whose value is exactly 2
  std::string expected;
};

class PairLabels : public SignalTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairLabels, NameSenderAndReceiver) {
  const PairCase& c = GetParam();
  DeviceInfo info = SignalInfo(200, 100, c.version);
  info.xBoards = {64, 64, 72};
  info.yBoards = {32, 68};
  UseInfo(info);
  // The last field is 0, so verdicts are off; the label is built anyway.
  Select({c.mode, 1, 0, 0, 0, 0});
  InspectMode() = 1;
  scan.running = 1;
  scan.showAll = c.showAll;
  scan.hoverAxis = c.axis;
  scan.hoverLamp = c.hoverLamp;
  // Every lamp of the hovered axis is set to 90, then the first twos of them to 2.
  scan.values[c.axis] = LampValues(c.axis == kAxisX ? 200 : 100, 90);
  for (int i = 0; i < c.twos; ++i) scan.values[c.axis][static_cast<std::size_t>(i)] = 2;
  EXPECT_EQ(scan.PairLabel(), c.expected);
  // None of these versions sends the lamp-number query.
  EXPECT_EQ(CountCommand(Written(), 0xA5, 0x02), 0);
}

// How to read the cases. Versions 4090 and 4109 count 64-lamp boards: Y 40 is Board01-40 even
// though Y's first listed board has 32. Forward2 puts the receiver twos lamps after the sender (64
// + 3 = 67, on Board02-03); Behind2 puts it twos before (66 - 3 = 63), and 1 - 1 = 0 is lamp 64 of
// board 00. From 4110 on, the board list counts and the receiver equals the sender. With show-all,
// versions from 4300 on halve the lamp number rounding up: 65 becomes 33, and 130 becomes 65.
INSTANTIATE_TEST_SUITE_P(
    Cases, PairLabels,
    ::testing::Values(PairCase{"LegacyMiddle", "4090", kModeMiddle, kAxisX, 65, 0, 0,
                               "S(Baord02-01)->R(Board02-01)"},
                      PairCase{"LegacyMiddleIgnoresBoardList", "4109", kModeMiddle, kAxisY, 40, 0,
                               0, "S(Baord01-40)->R(Board01-40)"},
                      PairCase{"LegacyForward2", "4090", kModeForward2, kAxisX, 64, 0, 3,
                               "S(Baord01-64)->R(Board02-03)"},
                      PairCase{"LegacyBehind2", "4090", kModeBehind2, kAxisX, 66, 0, 3,
                               "S(Baord02-02)->R(Board01-63)"},
                      // p = 2 - 5 = -3: board ceil(-3/64) = 0, lamp 61.
                      PairCase{"LegacyBehind2BeforeTheFirstLamp", "4090", kModeBehind2, kAxisY, 2,
                               0, 5, "S(Baord01-02)->R(Board00-61)"},
                      PairCase{"LegacyBehind2OnABoardEdge", "4090", kModeBehind2, kAxisX, 1, 0, 1,
                               "S(Baord01-01)->R(Board00-64)"},
                      PairCase{"LegacyForward1", "4090", kModeForward1, kAxisX, 10, 0, 0, ""},
                      PairCase{"LegacyBehind1", "4090", kModeBehind1, kAxisX, 10, 0, 0, ""},
                      PairCase{"LegacyShowAllNotHalved", "4090", kModeMiddle, kAxisX, 65, 1, 0,
                               "S(Baord02-01)->R(Board02-01)"},
                      PairCase{"BoardList", "4110", kModeForward2, kAxisX, 129, 0, 4,
                               "S(Baord03-01)->R(Board03-01)"},
                      PairCase{"BoardListY", "4110", kModeMiddle, kAxisY, 33, 0, 0,
                               "S(Baord02-01)->R(Board02-01)"},
                      PairCase{"ShowAllBelow4300", "4299", kModeMiddle, kAxisX, 65, 1, 0,
                               "S(Baord02-01)->R(Board02-01)"},
                      PairCase{"ShowAllHalves", "4300", kModeMiddle, kAxisX, 65, 1, 0,
                               "S(Baord01-33)->R(Board01-33)"},
                      PairCase{"ShowAllHalvesAbove4500", "4500", kModeMiddle, kAxisX, 130, 1, 0,
                               "S(Baord02-01)->R(Board02-01)"},
                      PairCase{"NoHover", "4110", kModeMiddle, kAxisX, 0, 0, 0, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The query carries the hovered lamp less one, little-endian: 300 - 1 = 299 = 0x012B, sent as
// 0x2B, 0x01. The answer 70 on boards {64, 64} becomes lamp 6 of board 2.
TEST_F(SignalTest, PairLabelAsksTheFrameForTheLampOnFirmware44xx) {
  DeviceInfo info = SignalInfo(200, 100, "4401");
  info.xBoards = {64, 64};
  info.yBoards = {64, 64};
  UseInfo(info);
  InspectMode() = 1;
  scan.running = 1;
  scan.showAll = 1;  // not halved: the frame's number is taken as it is
  scan.hoverAxis = 1;
  scan.hoverLamp = 300;
  fake.lampNumberReply = 70;
  EXPECT_EQ(scan.PairLabel(), "S(Baord02-06)->R(Board02-06)");
  EXPECT_EQ(Written(), std::vector<Report>{MakeReport({0xFD, 0xA5, 0x02, 0, 0, 1, 0x2B, 0x01})});

  // Asked even when inspecting is off, but nothing is shown.
  InspectMode() = 0;
  // The query still goes out, making the count 2, but with inspecting off the label is empty.
  EXPECT_EQ(scan.PairLabel(), "");
  EXPECT_EQ(CountCommand(Written(), 0xA5, 0x02), 2);

  // A failed query shows nothing.
  InspectMode() = 1;
  link.transport->SetWritesFail(true);
  EXPECT_EQ(scan.PairLabel(), "");
}

TEST_F(SignalTest, PairLabelIsEmptyWhileNotRunning) {
  UseInfo(SignalInfo(200, 100, "4401"));
  InspectMode() = 1;
  scan.hoverLamp = 5;
  EXPECT_EQ(scan.PairLabel(), "");
  // A stopped scan returns before sending any query.
  EXPECT_TRUE(Written().empty());
}

TEST_F(SignalTest, TheHandlerStoresAnUnsolicitedVerdict) {
  InstallSignalStatusHandler(*link.link);
  ASSERT_TRUE(link.link->FindAndOpen());
  // Code as an unsigned byte, ranges big-endian.
  link.transport->Inject(MakeReport({0xFD, 0xA6, 0x00, 0, 0xFE, 1, 1, 0x01, 0x02, 0x01, 0x05}));
  // 0xFE read as unsigned is 254; 0x01 0x02 is 258 and 0x01 0x05 is 261.
  const SignalVerdict expected{254, 1, 1, 258, 261};
  // The reader thread stores it; a loaded machine may take its time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 2 ms until the reader thread's store shows up or 10 seconds pass; the EXPECT below
  // then reports a timeout.
  while (ProcessSignalVerdict().Get() != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(ProcessSignalVerdict().Get(), expected);
}

// SetCodeIf(expected, code) replaces the code only when the current code equals expected, and
// returns whether it did; the other four fields are kept.
TEST(SharedVerdict, SetCodeIfOnlyReplacesTheExpectedCode) {
  SharedSignalVerdict v;
  v.Set({0, 1, 1, 5, 6});
  EXPECT_FALSE(v.SetCodeIf(1, 2));
  EXPECT_EQ(v.Code(), 0);
  EXPECT_TRUE(v.SetCodeIf(0, 2));
  EXPECT_EQ(v.Get(), (SignalVerdict{2, 1, 1, 5, 6}));
}

// The channel numbers and mode codes are pinned as plain values.
TEST(ScanModes, ChannelsAndCodes) {
  EXPECT_EQ(ScanChannel(kSignalValue, kAxisX, kModeForward2), 0);
  EXPECT_EQ(ScanChannel(kSignalValue, kAxisY, kModeBehind2), 5);
  EXPECT_EQ(ScanChannel(kSignalStandard, kAxisX, kModeMiddle), 8);
  EXPECT_EQ(ScanChannel(kSignalPower, kAxisY, kModeBehind1), 17);
  EXPECT_EQ(ScanModeAt(kModeForward1).scanCode, 4);
  EXPECT_STREQ(ScanModeAt(kModeBehind1).caption, "Behind-1");
  // A mode the panel cannot give is read as Middle, never as a foreign channel.
  EXPECT_EQ(ScanModeAt(9).id, kModeMiddle);
  EXPECT_EQ(ScanModeAt(-1).id, kModeMiddle);
}

}  // namespace
}  // namespace ostrel::testing
