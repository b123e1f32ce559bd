// The frame's lamp signals as the signal views read them: scan blocks of every channel and
// mode, noise, broken lamps, ShowAll, the lamp-number query and the host's switches.
#include "virtualframe/lamp_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>

#include "link/device_info.h"
#include "link/errors.h"
#include "signal_reads.h"
#include "support/virtual_rig.h"

namespace ostrel::vf::testing {
namespace {

using ostrel::testing::VirtualRig;

// The 4401 profile: 416 X and 224 Y lamps, signal threshold 60, noise of 4.
constexpr int kX = 416;
// Read passes kX as the lamp count for axis 0 and kY for axis 1, whatever profile the fixture was
// built with, so every length check below uses these two numbers.
constexpr int kY = 224;
constexpr int kNoise = 4;
// Steady levels of straight beams lie in 150..220 and slanted ones a little lower; noise adds
// its 4 either way.
constexpr int kLowestLive = 126;
constexpr int kHighestLive = 224;
// Power readings come from channels 12 and up in ScanBlock, and from kPower in the mode tests.
// They are checked against this band, not the live one.
constexpr int kLowestPower = 40;
constexpr int kHighestPower = 95;

// A name BuiltInProfile does not know records a failure through EXPECT_TRUE, but p is still
// returned, so a fixture built from it still runs.
FrameProfile Profile(const std::string& name) {
  FrameProfile p;
  EXPECT_TRUE(BuiltInProfile(name, p)) << name;
  return p;
}

// Owns one frame rig and one connected reader per test. Derived fixtures pass their own profile
// through the constructor; the default is DefaultProfile.
class SignalTest : public ::testing::Test {
 protected:
  explicit SignalTest(const FrameProfile& profile = DefaultProfile()) : rig(profile) {}
  void SetUp() override {
    // Connecting in SetUp rather than in the constructor lets ASSERT_TRUE stop the test, because
    // it can only return from a void function. Without it, Ask would dereference a null reader.
    reader = rig.Connect();
    ASSERT_TRUE(reader);
  }
  // Qualified so the call reaches the free Ask of this test namespace instead of recursing into
  // this member.
  Report Ask(const Report& q) { return testing::Ask(*reader, q); }
  // Always reads kX or kY values, in kMiddle unless a mode is given.
  std::vector<int> Read(int axis, int kind, const ScanModeRow& mode = kMiddle) {
    return ReadAxis(*reader, axis, kind, mode, axis == 0 ? kX : kY);
  }

  // Declared before reader, so the rig is built first and the reader is destroyed before the rig
  // it came from.
  FrameRig rig;
  std::unique_ptr<HandleReader> reader;
};

// One scan request: channel, first lamp, lamp count and scan code, with the status and value count
// the reply must carry.
struct BlockCase {
  const char* name;
  int channel;
  int first;
  int count;
  int code;
  std::uint8_t status;
  int values;
};

// gtest prints a parameter through PrintTo in failure messages, so a failing case is named, not
// dumped as raw fields.
void PrintTo(const BlockCase& c, std::ostream* os) {
  *os << c.name;
}

class ScanBlock : public SignalTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(ScanBlock, CarriesWhatTheAxisHasFromTheFirstLamp) {
  const BlockCase& c = GetParam();
  Report r = Ask(ScanRequest(c.channel, c.first, c.count, c.code));
  EXPECT_EQ(r[0], 0xFD);
  EXPECT_EQ(r[1], 0xA5);
  // Accepted requests answer with the sub-command plus 0x80 (0x81 here). A refusal echoes the
  // sub-command itself, as 0x02 in the table.
  ASSERT_EQ(r[2], c.status);
  // A refused reply carries no block, so only its status is checked.
  if (c.status != 0x81) return;
  // Byte 8 holds the number of values, and the values start at byte 9.
  ASSERT_EQ(r[8], c.values);
  // Channels 12 and up carry power, as the table's PowerOfY on 15 and BehindPowerOfY on 17 show.
  const bool power = c.channel >= 12;
  for (int v : BlockValues(r)) {
    EXPECT_GE(v, power ? kLowestPower : kLowestLive);
    EXPECT_LE(v, power ? kHighestPower : kHighestLive);
  }
  // Every byte after the values must be zero. For LastXBlockRunsShort, 385 + 31 reaches lamp 416,
  // so bytes 9..39 hold values and bytes 40 onward are checked.
  for (std::size_t i = 9 + static_cast<std::size_t>(c.values); i < r.size(); ++i) {
    EXPECT_EQ(r[i], 0) << "byte " << i << " after the values";
  }
}

// clang-format off
const BlockCase kBlockCases[] = {
    // name                        ch  first count code status values
    {"FirstXBlock",                 2,   0,  55,  3, 0x81, 55},
    {"LastXBlockRunsShort",         2, 385,  55,  3, 0x81, 31},
    {"PastTheXAxis",                2, 416,   5,  3, 0x81,  0},
    {"YTail",                       3, 220,  55,  3, 0x81,  4},
    {"LastYLampAlone",              3, 223,   1,  3, 0x81,  1},
    {"StandardOfX",                 8, 110,  55,  3, 0x81, 55},
    {"PowerOfY",                   15,  55,  55,  3, 0x81, 55},
    {"ForwardValueOfX",             0,  55,  20,  5, 0x81, 20},
    {"BehindPowerOfY",             17,  55,  20,  1, 0x81, 20},
    {"NoLampsAsked",                2,   0,   0,  3, 0x02,  0},
    {"MoreThanABlock",              2,   0,  56,  3, 0x02,  0},
    {"ChannelBeyondPower",         18,   0,  10,  3, 0x02,  0},
    {"MiddleCodeOnForwardChannel",  0,   0,  10,  3, 0x02,  0},
    {"ForwardCodeOnBehindChannel",  4,   0,  10,  4, 0x02,  0},
    {"ScanCodeZero",                2,   0,  10,  0, 0x02,  0},
    {"ScanCodeSix",                 2,   0,  10,  6, 0x02,  0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ScanBlock, ::testing::ValuesIn(kBlockCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

class ScanMode : public SignalTest, public ::testing::WithParamInterface<ScanModeRow> {};

// A slanted scan has beams whose receiver lies past the end of the axis: they read 2 (power
// 0); every other beam reads live, its value within the noise of its standard.
TEST_P(ScanMode, EveryKindOfBothAxesAnswersWithItsEdgeBeams) {
  const ScanModeRow& mode = GetParam();
  for (int axis : {0, 1}) {
    SCOPED_TRACE(axis == 0 ? "X" : "Y");
    const int lamps = axis == 0 ? kX : kY;
    std::vector<int> value = Read(axis, kValue, mode);
    std::vector<int> standard = Read(axis, kStandard, mode);
    std::vector<int> power = Read(axis, kPower, mode);
    ASSERT_EQ(value.size(), static_cast<std::size_t>(lamps));
    ASSERT_EQ(standard.size(), value.size());
    ASSERT_EQ(power.size(), value.size());
    for (int i = 0; i < lamps; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      // A beam is an edge beam when its lamp shifted by the mode's slant falls off the axis. On X,
      // a slant of 2 would make lamps 414 and 415 edge beams, since 416 and 417 are not below 416.
      const bool edge = i + mode.slant < 0 || i + mode.slant >= lamps;
      if (edge) {
        EXPECT_EQ(value[k], 2) << i;
        EXPECT_EQ(standard[k], 2) << i;
        EXPECT_EQ(power[k], 0) << i;
        continue;
      }
      EXPECT_GE(value[k], kLowestLive) << i;
      EXPECT_LE(value[k], kHighestLive) << i;
      // Value and standard are read separately, so a live value may wander from its standard by at
      // most the noise of 4.
      EXPECT_LE(std::abs(value[k] - standard[k]), kNoise) << i;
      EXPECT_GE(power[k], kLowestPower) << i;
      EXPECT_LE(power[k], kHighestPower) << i;
    }
  }
}

// The test name comes from each row's name, so a failure names the scan mode.
INSTANTIATE_TEST_SUITE_P(AllModes, ScanMode, ::testing::ValuesIn(kScanModes),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(SignalTest, ModesThatShareAChannelDifferByScanCode) {
  // Going by the dead-lamp table, modes 0 and 3 are the two forward scans and modes 2 and 4 the
  // two behind scans. Equal standards would mean the scan code was ignored and the same slant was
  // read twice.
  EXPECT_NE(Read(0, kStandard, kScanModes[0]), Read(0, kStandard, kScanModes[3]));
  EXPECT_NE(Read(1, kStandard, kScanModes[2]), Read(1, kStandard, kScanModes[4]));
  EXPECT_NE(Read(0, kStandard), Read(1, kStandard));
}

TEST_F(SignalTest, NoiseIsBoundedAndAnEightFrameAverageCalmsIt) {
  const std::vector<int> standard = Read(0, kStandard);
  std::vector<std::vector<int>> frames;
  for (int f = 0; f < 8; ++f) frames.push_back(Read(0, kValue));
  // single sums the error of each read from its standard; averaged sums the error of the
  // eight-read mean, one term per lamp.
  double single = 0;
  double averaged = 0;
  bool moved = false;
  for (std::size_t i = 0; i < standard.size(); ++i) {
    int sum = 0;
    for (const auto& frame : frames) {
      ASSERT_EQ(frame.size(), standard.size());
      EXPECT_LE(std::abs(frame[i] - standard[i]), kNoise) << "lamp " << i;
      // Guards against a frame that always returns the same values, which would pass both bounds
      // trivially.
      moved = moved || frame[i] != frames[0][i];
      single += std::abs(frame[i] - standard[i]);
      sum += frame[i];
    }
    // Divides by 8.0 so the mean keeps its fraction. Integer division would round it toward the
    // standard or away from it.
    averaged += std::abs(sum / 8.0 - standard[i]);
  }
  // Divides by eight so single is the error of one frame summed over the lamps, the same scale as
  // averaged.
  single /= 8.0;
  EXPECT_TRUE(moved) << "values never changed between reads";
  EXPECT_LT(averaged, single / 2) << "averaging eight frames should halve the error at least";
}

TEST(SignalNoise, AQuietFrameReadsItsStandardExactly) {
  FrameProfile p;
  std::string error;
  // Only lamps.noise is set; every other field keeps the profile's default.
  ASSERT_TRUE(ParseProfileJson(R"({"lamps": {"noise": 0}})", p, &error)) << error;
  FrameRig rig(p);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  const std::vector<int> standard = ReadAxis(*reader, 1, kStandard, kMiddle, kY);
  // Read twice, so a value that matched its standard once by chance would have to match again.
  EXPECT_EQ(ReadAxis(*reader, 1, kValue, kMiddle, kY), standard);
  EXPECT_EQ(ReadAxis(*reader, 1, kValue, kMiddle, kY), standard);
}

// Which beams a broken lamp silences depends on its side and the slant of the scan.
struct DeadCase {
  const char* name;
  // Side 0 kills senders and side 1 receivers, as the case names read.
  std::uint8_t side;
  int mode;  // index into kScanModes
  // The inclusive range of X beams expected to read 0.
  int firstBeam;
  int lastBeam;
};

void PrintTo(const DeadCase& c, std::ostream* os) {
  *os << c.name;
}

class DeadLamps : public SignalTest, public ::testing::WithParamInterface<DeadCase> {};

TEST_P(DeadLamps, SilenceTheBeamsThatUseThem) {
  const DeadCase& c = GetParam();
  const ScanModeRow& mode = kScanModes[c.mode];
  std::string error;
  // Kills X lamps 68..72 on the chosen side. The scan mode then decides which beams ended on them.
  ASSERT_TRUE(rig.frame->KillLamps(0, c.side, 68, 72, &error)) << error;
  const std::vector<int> value = Read(0, kValue, mode);
  ASSERT_EQ(value.size(), static_cast<std::size_t>(kX));
  // Only beams 60..79 are checked, a window that holds every case's dead range with live beams on
  // both sides.
  for (int i = 60; i < 80; ++i) {
    const bool dead = i >= c.firstBeam && i <= c.lastBeam;
    if (dead) {
      EXPECT_EQ(value[static_cast<std::size_t>(i)], 0) << "beam " << i;
    } else {
      EXPECT_GE(value[static_cast<std::size_t>(i)], kLowestLive) << "beam " << i;
    }
  }
  // The other axis does not notice.
  for (int v : Read(1, kValue, mode)) EXPECT_NE(v, 0);
}

// The table keeps sender kills at 68..72 whatever the slant, while receiver kills move: Forward2
// two lower (66..70), Forward1 one lower, Behind2 two higher (70..74).
const DeadCase kDeadCases[] = {
    {"ReceiverMiddle", 1, 1, 68, 72},  {"ReceiverForward2", 1, 0, 66, 70},
    {"ReceiverBehind2", 1, 2, 70, 74}, {"ReceiverForward1", 1, 3, 67, 71},
    {"SenderForward2", 0, 0, 68, 72},  {"SenderBehind1", 0, 4, 68, 72},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeadLamps, ::testing::ValuesIn(kDeadCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

class DeadRangeProfile : public SignalTest {
 protected:
  DeadRangeProfile() : SignalTest(Profile("dead-range")) {}
};

TEST_F(DeadRangeProfile, XReceiverBoard2Lamps5To9ReadZeroAtFullPower) {
  const std::vector<int> value = Read(0, kValue);
  const std::vector<int> standard = Read(0, kStandard);
  const std::vector<int> power = Read(0, kPower);
  for (std::size_t i = 0; i < value.size(); ++i) {
    // In the default middle mode, a dead beam reads 0 as value and standard and 255 as power. Each
    // of the three equalities requires that no other beam reads those values.
    const bool dead = i >= 68 && i <= 72;
    EXPECT_EQ(value[i] == 0, dead) << i;
    EXPECT_EQ(standard[i] == 0, dead) << i;
    EXPECT_EQ(power[i] == 255, dead) << i;
  }
}

class WeakTq65Profile : public SignalTest {
 protected:
  WeakTq65Profile() : SignalTest(Profile("weak-tq65")) {}
};

// The tool fails these models with more than five X lamps below 1.7 times the threshold even
// when the frame itself passes them.
TEST_F(WeakTq65Profile, MoreThanFiveXLampsBelowTheToolsLimitAboveTheFramesThreshold) {
  // A second rig on the frame's running profile reads the identity the tool sees: its model text
  // and signal threshold.
  VirtualRig tool(rig.frame->Running());
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*tool.device, info), kOk);
  EXPECT_NE(info.modelText.find("TQ65"), std::string::npos) << info.modelText;
  // With a threshold of 60 the limit would be 102. The case wants lamps between the two numbers.
  const double limit = 1.7 * info.signalThreshold;
  int weak = 0;
  for (int v : Read(0, kValue)) {
    if (v < limit) ++weak;
    // Every X value reaches the frame's own threshold, so the frame passes while the tool's 1.7
    // times limit fails it.
    EXPECT_GE(v, info.signalThreshold);
  }
  EXPECT_GT(weak, 5);
  for (int v : Read(1, kValue)) EXPECT_GE(v, limit) << "Y has no weak lamps";
  EXPECT_EQ(rig.frame->Verdict().code, 0);
}

TEST(BlockedYProfile, EveryYBeamIsLowAndXIsUntouched) {
  FrameRig rig(Profile("blocked-y"));
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  for (int v : ReadAxis(*reader, 1, kValue, kMiddle, kY)) {
    // Y values stay between kLowestLiveReading and the blocked level plus noise, so none reads as
    // a dead lamp.
    EXPECT_GE(v, kLowestLiveReading);
    EXPECT_LE(v, kBlockedLevel + kNoise);
  }
  for (int v : ReadAxis(*reader, 0, kValue, kMiddle, kX)) EXPECT_GE(v, kLowestLive);
}

// Channel 2 carries the middle scans: they lose most of their signal and jump about; the
// forward scans of channel 1 stay as they were.
TEST(Channel2Profile, MiddleScansAreErraticAndForwardScansAreNot) {
  FrameRig rig(Profile("channel-2"));
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  const std::vector<int> a = ReadAxis(*reader, 0, kValue, kMiddle, kX);
  const std::vector<int> b = ReadAxis(*reader, 0, kValue, kMiddle, kX);
  ASSERT_EQ(a.size(), b.size());
  int widest = 0;
  for (std::size_t i = 0; i < a.size(); ++i) widest = std::max(widest, std::abs(a[i] - b[i]));
  // Noise of 4 either way can move a value by at most 8 between two reads, so a wider jump shows
  // the channel fault, not noise.
  EXPECT_GT(widest, 2 * kNoise);
  // The integer mean of the middle X scan lies below the lowest live level: most of the signal is
  // gone.
  EXPECT_LT(std::accumulate(a.begin(), a.end(), 0) / static_cast<int>(a.size()), kLowestLive);

  // Mode 0 is a forward scan, on a channel the fault leaves alone.
  const std::vector<int> forward = ReadAxis(*reader, 0, kValue, kScanModes[0], kX);
  const std::vector<int> reference = ReadAxis(*reader, 0, kStandard, kScanModes[0], kX);
  for (std::size_t i = 0; i < forward.size(); ++i) {
    EXPECT_LE(std::abs(forward[i] - reference[i]), kNoise) << i;
  }
}

// Standard and power are what the frame measured at power-up or InitPower; the value is live.
TEST_F(SignalTest, StandardAndPowerFollowABrokenLampOnlyAfterInitPower) {
  const std::vector<int> before = Read(1, kStandard);
  ASSERT_TRUE(rig.frame->KillLamps(1, 0, 10, 12));
  // The value follows the broken lamp at once, while standard stays as measured at power-up.
  EXPECT_EQ(Read(1, kValue)[11], 0);
  EXPECT_EQ(Read(1, kStandard), before);
  // Power has not jumped to the 255 a dead lamp shows after InitPower.
  EXPECT_LT(Read(1, kPower)[11], 255);

  // FD A2 09 is InitPower: standards and power are measured again, answered as 0x89.
  Report init = Ask(Req({0xFD, 0xA2, 0x09}));
  EXPECT_EQ(init[1], 0xA2);
  EXPECT_EQ(init[2], 0x89);
  const std::vector<int> standard = Read(1, kStandard);
  const std::vector<int> power = Read(1, kPower);
  for (std::size_t i = 0; i < standard.size(); ++i) {
    const bool dead = i >= 10 && i <= 12;
    EXPECT_EQ(standard[i] == 0, dead) << i;
    // After InitPower the dead lamps read like the dead-range profile's: standard 0 and power 255.
    EXPECT_EQ(power[i] == 255, dead) << i;
    if (!dead) {
      EXPECT_EQ(standard[i], before[i]) << i;
    }
  }

  ASSERT_TRUE(rig.frame->RestoreLamps(1, 0, 10, 12));
  EXPECT_GE(Read(1, kValue)[11], kLowestLive);
  // The lamp is live again, but its standard still holds the 0 that InitPower measured.
  EXPECT_EQ(Read(1, kStandard)[11], 0) << "until the next InitPower";
  Ask(Req({0xFD, 0xA2, 0x09}));
  EXPECT_EQ(Read(1, kStandard), before);
}

// A finger on the glass shadows the beams it stands in, in every scan mode, while it is down;
// what the frame measured at power-up stays as it was. (Touch is off so that no touch report
// comes between the replies: the light is blocked all the same.)
TEST_F(SignalTest, AFingerTakesTheBeamsUnderItDownWhileItIsOnTheGlass) {
  // FD A4 08 with enable 0 turns touch off, so no touch report comes between the scan replies.
  ASSERT_EQ(Ask(Req({0xFD, 0xA4, 0x08, 0, 0, 0}))[2], 0x88);
  const std::vector<int> standard = Read(0, kStandard);
  const FrameGeometry g = FrameGeometry::Of(DefaultProfile());
  const auto finger = rig.frame->PutFinger({g.LampX(200), g.LampY(100)}, 10.0);
  ASSERT_TRUE(finger);
  // The lowest level a shadowed beam may read: the blocked level plus the noise.
  const int darkest = kBlockedLevel + kNoise;
  for (const ScanModeRow& mode : kScanModes) {
    SCOPED_TRACE(mode.name);
    for (int axis : {0, 1}) {
      const std::vector<int> value = Read(axis, kValue, mode);
      const int at = axis == 0 ? 200 : 100;
      // The beam that passes through the finger's centre, whichever way the mode slants it.
      EXPECT_LE(*std::min_element(value.begin() + at - 2, value.begin() + at + 3), darkest)
          << "axis " << axis;
      // Beams ten lamps away on each side, and lamp 5, must stay live, so the shadow is local.
      for (int far : {at - 10, at + 10, 5}) {
        EXPECT_GE(value[static_cast<std::size_t>(far)], kLowestLive)
            << "axis " << axis << " " << far;
      }
    }
  }
  // The finger changes only live values; the power-up standard is untouched.
  EXPECT_EQ(Read(0, kStandard), standard);

  ASSERT_TRUE(rig.frame->LiftFinger(*finger));
  EXPECT_GE(Read(0, kValue)[200], kLowestLive);
  EXPECT_GE(Read(1, kValue)[100], kLowestLive);
}

TEST_F(SignalTest, RestoringPartOfARangeKeepsTheRestBroken) {
  // Three calls break 10..20, weaken 30..31 to level 90, then restore the middle 13..15. The one
  // fault splits into 10..12 and 16..20, listed in lamp order before the weak range.
  ASSERT_TRUE(rig.frame->KillLamps(0, 0, 10, 20));
  ASSERT_TRUE(rig.frame->WeakenLamps(0, 0, 30, 31, 90));
  ASSERT_TRUE(rig.frame->RestoreLamps(0, 0, 13, 15));
  EXPECT_EQ(rig.frame->Lamps().faults,
            (std::vector<LampFault>{
                {.axis = 0, .side = 0, .firstLamp = 10, .lastLamp = 12},
                {.axis = 0, .side = 0, .firstLamp = 16, .lastLamp = 20},
                {.axis = 0, .side = 0, .firstLamp = 30, .lastLamp = 31, .level = 90}}));
  const std::vector<int> value = Read(0, kValue);
  for (int i = 8; i < 23; ++i) {
    const bool dead = (i >= 10 && i <= 12) || (i >= 16 && i <= 20);
    EXPECT_EQ(value[static_cast<std::size_t>(i)] == 0, dead) << i;
  }
  // A weakened beam reads its level give or take the noise: 86..94 here.
  EXPECT_LE(value[30], 90 + kNoise);
  EXPECT_GE(value[30], 90 - kNoise);

  // The receiver side of the same lamps was never broken: nothing to restore there.
  ASSERT_TRUE(rig.frame->RestoreLamps(0, 1, 0, 415));
  EXPECT_EQ(rig.frame->Lamps().faults.size(), 3u);
  // RestoreAllLamps clears every fault at once, weak ranges included.
  rig.frame->RestoreAllLamps();
  EXPECT_TRUE(rig.frame->Lamps().faults.empty());
  for (int v : Read(0, kValue)) EXPECT_GE(v, kLowestLive);
}

struct BadRange {
  const char* name;
  std::uint8_t axis;
  std::uint8_t side;
  std::uint16_t first;
  std::uint16_t last;
  // A substring that the error text must contain.
  const char* mentions;
};

void PrintTo(const BadRange& c, std::ostream* os) {
  *os << c.name;
}

class BadLampRange : public ::testing::TestWithParam<BadRange> {};

TEST_P(BadLampRange, IsRefusedWithAReasonAndChangesNothing) {
  const BadRange& c = GetParam();
  VirtualFrame frame;
  const LampConditions before = frame.Lamps();
  // Kill, weaken (to level 50) and restore each take the same bad range, and each must refuse it.
  for (int op = 0; op < 3; ++op) {
    std::string error;
    bool ok = op == 0   ? frame.KillLamps(c.axis, c.side, c.first, c.last, &error)
              : op == 1 ? frame.WeakenLamps(c.axis, c.side, c.first, c.last, 50, &error)
                        : frame.RestoreLamps(c.axis, c.side, c.first, c.last, &error);
    EXPECT_FALSE(ok) << op;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  // No refused call may leave a partial change behind.
  EXPECT_EQ(frame.Lamps(), before);
}

// X has 416 and Y 224 lamps, so last 416 and last 300 run past the axis. Reversed has a first lamp
// above the last.
const BadRange kBadRanges[] = {
    {"NoSuchAxis", 2, 0, 0, 0, "axis"},
    {"NoSuchSide", 0, 2, 0, 0, "side"},
    {"Reversed", 0, 0, 9, 8, "firstLamp 9"},
    {"PastTheXAxis", 0, 1, 400, 416, "416 lamps"},
    {"PastTheYAxis", 1, 1, 200, 300, "224 lamps"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadLampRange, ::testing::ValuesIn(kBadRanges),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(LampSwitches, BlockAndChannelFaultTakeOnlyRealAxesAndChannels) {
  VirtualFrame frame;
  // Only axes 0 and 1 and channels up to 3 are taken; axis 2 and channel 4 are refused.
  EXPECT_FALSE(frame.SetAxisBlocked(2, true));
  EXPECT_FALSE(frame.SetChannelFault(4));
  // The refused calls changed nothing.
  EXPECT_EQ(frame.Lamps(), DefaultProfile().lamps);
  EXPECT_TRUE(frame.SetAxisBlocked(0, true));
  EXPECT_TRUE(frame.SetChannelFault(3));
  EXPECT_TRUE(frame.Lamps().xBlocked);
  EXPECT_EQ(frame.Lamps().channelFault, 3);
  // RestoreAllLamps also returns the blocked flag and channel fault to the profile's values.
  frame.RestoreAllLamps();
  EXPECT_EQ(frame.Lamps(), DefaultProfile().lamps);
}

// ShowAll: the identity the tool reads has twice the lamps per axis (the boards stay as they
// are), the scans cover them, and a dead lamp shows on both of its beams.
TEST(ShowAll, DoublesTheLampTotalsTheToolReadsAndTheBeamsScanned) {
  VirtualRig rig("4401");
  DeviceInfo plain;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, plain), kOk);
  ASSERT_EQ(plain.xLampCount, kX);
  ASSERT_TRUE(rig.frame->KillLamps(0, 1, 68, 72));

  // FD A5 06 with byte 5 set to 1 turns ShowAll on; 0 turns it off.
  Report on = Req({0xFD, 0xA5, 0x06, 0, 0, 1});
  Report reply{};
  ASSERT_EQ(rig.link->Request(on, reply, 400), kOk);
  EXPECT_EQ(reply[2], 0x86);
  EXPECT_TRUE(rig.frame->HostSettings().showAll);
  DeviceInfo all;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, all), kOk);
  EXPECT_EQ(all.xLampCount, 2 * kX);
  EXPECT_EQ(all.yLampCount, 2 * kY);
  EXPECT_EQ(all.xBoards, plain.xBoards);
  EXPECT_EQ(all.yBoards, plain.yBoards);
  // The device's cached identity is refreshed by the new query.
  EXPECT_EQ(rig.device->Info().xLampCount, 2 * kX) << "the cached record follows";

  std::vector<int> x;
  // 832 beams in blocks of 55: fifteen full blocks reach 825, and the last block asks for the
  // remaining 7.
  for (int first = 0; first < all.xLampCount; first += 55) {
    const int n = std::min(55, all.xLampCount - first);
    ASSERT_EQ(rig.link->Request(ScanRequest(2, first, n, 3), reply, 100), kOk);
    ASSERT_EQ(reply[2], 0x81);
    ASSERT_EQ(reply[8], n) << first;
    for (int v : BlockValues(reply)) x.push_back(v);
  }
  ASSERT_EQ(x.size(), static_cast<std::size_t>(2 * kX));
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Receivers 68..72 end beams 2*68-1 .. 2*72.
    EXPECT_EQ(x[i] == 0, i >= 135 && i <= 144) << i;
  }
  EXPECT_EQ(x.back(), 2) << "the last lamp's second beam has no receiver";

  Report off = Req({0xFD, 0xA5, 0x06, 0, 0, 0});
  ASSERT_EQ(rig.link->Request(off, reply, 400), kOk);
  ASSERT_EQ(QueryDeviceInfo(*rig.device, all), kOk);
  // Turning ShowAll off brings back the plain identity field for field.
  EXPECT_EQ(all, plain);
}

struct LampNumberCase {
  const char* name;
  const char* version;
  bool showAll;
  std::uint8_t axis;
  std::uint16_t index;
  std::uint8_t status;
  int number;
};

void PrintTo(const LampNumberCase& c, std::ostream* os) {
  *os << c.name;
}

class LampNumber : public ::testing::TestWithParam<LampNumberCase> {};

// Without ShowAll the answer is index + 1. With it, each lamp has two beams, so beams 8 and 9 give
// 8 / 2 + 1 = 5, and beam 831 gives 416. Firmware 4400..4499 answers; 4399 and 4500 are refused.
TEST_P(LampNumber, CountsFromOneAndHalvesWithShowAll) {
  const LampNumberCase& c = GetParam();
  FrameProfile p;
  std::string error;
  // The profile gives only the firmware version; the lamp counts are the defaults.
  ASSERT_TRUE(ParseProfileJson(std::string(R"({"version": ")") + c.version + "\"}", p, &error))
      << error;
  FrameRig rig(p);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  if (c.showAll) {
    ASSERT_EQ(Ask(*reader, Req({0xFD, 0xA5, 0x06, 0, 0, 1}))[2], 0x86);
  }
  // FD A5 02 carries the axis in byte 5 and the beam index low byte first in bytes 6..7. Index 300
  // tests the high byte.
  Report q = Req({0xFD, 0xA5, 0x02, 0, 0, c.axis});
  q[6] = static_cast<std::uint8_t>(c.index & 0xFF);
  q[7] = static_cast<std::uint8_t>(c.index >> 8);
  Report r = Ask(*reader, q);
  EXPECT_EQ(r[1], 0xA5);
  ASSERT_EQ(r[2], c.status);
  if (c.status == 0x82) {
    // The lamp number comes back low byte first in bytes 5..6.
    EXPECT_EQ(r[5] | r[6] << 8, c.number);
  }
}

// clang-format off
const LampNumberCase kLampNumbers[] = {
    // name                  version showAll axis index status number
    {"FirstX",               "4401", false, 0,   0, 0x82,   1},
    {"LastY",                "4401", false, 1, 223, 0x82, 224},
    {"BeyondTheFirstByte",   "4401", false, 0, 300, 0x82, 301},
    {"ShowAllSecondBeam",    "4401", true,  0,   9, 0x82,   5},
    {"ShowAllFirstBeam",     "4401", true,  0,   8, 0x82,   5},
    {"ShowAllLastXBeam",     "4401", true,  0, 831, 0x82, 416},
    {"PastTheXAxis",         "4401", false, 0, 416, 0x02,   0},
    {"PastTheDoubledYAxis",  "4401", true,  1, 448, 0x02,   0},
    {"NoSuchAxis",           "4401", false, 2,   0, 0x02,   0},
    {"LowestFirmware",       "4400", false, 0,   5, 0x82,   6},
    {"HighestFirmware",      "4499", false, 0,   5, 0x82,   6},
    {"OlderFirmware",        "4399", false, 0,   5, 0x02,   0},
    {"NewerFirmware",        "4500", false, 0,   5, 0x02,   0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, LampNumber, ::testing::ValuesIn(kLampNumbers),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(SignalTest, TouchEnableQueryReflectsTheLastSet) {
  // FD A4 18 queries touch enable, answered as 0x98 with the state in byte 5.
  Report first = Ask(Req({0xFD, 0xA4, 0x18}));
  EXPECT_EQ(first[2], 0x98);
  EXPECT_EQ(first[5], 1) << "touch is on after power-up";
  // Repeating 0 at the end checks that setting the same state twice still answers and keeps it.
  for (std::uint8_t enable : std::vector<std::uint8_t>{0, 1, 0, 0}) {
    Report set = Ask(Req({0xFD, 0xA4, 0x08, 0, 0, enable}));
    EXPECT_EQ(set[2], 0x88);
    Report query = Ask(Req({0xFD, 0xA4, 0x18}));
    EXPECT_EQ(query[1], 0xA4);
    EXPECT_EQ(query[2], 0x98);
    EXPECT_EQ(query[5], enable);
    EXPECT_EQ(rig.frame->HostSettings().touchEnable, enable);
  }
}

TEST_F(SignalTest, LampLedsAreKept) {
  EXPECT_EQ(rig.frame->HostSettings().ledState, 1);
  for (std::uint8_t state : std::vector<std::uint8_t>{0, 1, 0}) {
    // FD A8 08 sets the lamp LEDs, answered as 0x88, and the frame keeps the state it was given.
    EXPECT_EQ(Ask(Req({0xFD, 0xA8, 0x08, 0, 0, state}))[2], 0x88);
    EXPECT_EQ(rig.frame->HostSettings().ledState, state);
  }
}

// The host's switches live in the frame's memory; its lamps do not care about a power cycle.
TEST_F(SignalTest, APowerCycleForgetsTheHostsSwitchesButNotTheLamps) {
  // Touch off, LEDs off and ShowAll on: every host switch is moved from its power-up value.
  Ask(Req({0xFD, 0xA4, 0x08, 0, 0, 0}));
  Ask(Req({0xFD, 0xA8, 0x08, 0, 0, 0}));
  Ask(Req({0xFD, 0xA5, 0x06, 0, 0, 1}));
  ASSERT_TRUE(rig.frame->KillLamps(1, 1, 5, 6));
  // Confirms the switches really changed, so the equality after the replug proves a reset.
  EXPECT_NE(rig.frame->HostSettings(), SignalSettings{});
  rig.frame->Unplug();
  rig.frame->Replug();
  EXPECT_EQ(rig.frame->HostSettings(), SignalSettings{});
  // A replug needs a new connection.
  auto again = rig.Connect();
  ASSERT_TRUE(again);
  const std::vector<int> y = ReadAxis(*again, 1, kStandard, kMiddle, kY);
  // With ShowAll off again, Y reads 224 beams, not 448.
  ASSERT_EQ(y.size(), static_cast<std::size_t>(kY)) << "ShowAll is off again";
  // Receivers 5 and 6 read standard 0 without any InitPower, because the replug measured them
  // anew; lamp 7 was never broken.
  EXPECT_EQ(y[5], 0) << "measured at power-up";
  EXPECT_EQ(y[6], 0);
  EXPECT_NE(y[7], 0);
}

struct BlockFaultCase {
  const char* name;
  // Keys are channel and first lamp. status replaces a matching block's reply status.
  std::map<ScanBlockKey, std::uint8_t> status;
  // Removes this many values from a matching block's reply.
  std::map<ScanBlockKey, std::uint8_t> shortBy;
  int channel;
  int first;
  int count;
  std::uint8_t replyStatus;
  int values;
};

void PrintTo(const BlockFaultCase& c, std::ostream* os) {
  *os << c.name;
}

class ScanBlockFault : public SignalTest, public ::testing::WithParamInterface<BlockFaultCase> {};

TEST_P(ScanBlockFault, HitsOnlyTheChosenBlock) {
  const BlockFaultCase& c = GetParam();
  FaultPlan plan;
  plan.blockStatus = c.status;
  plan.shortBlocks = c.shortBy;
  rig.frame->SetFaultPlan(plan);
  // The fault is checked twice, so it hits every matching request, not only the first.
  for (int pass = 0; pass < 2; ++pass) {
    Report r = Ask(ScanRequest(c.channel, c.first, c.count, 3));
    ASSERT_EQ(r[2], c.replyStatus) << "pass " << pass;
    EXPECT_EQ(r[8], c.values);
    for (std::size_t i = 9 + static_cast<std::size_t>(c.values); i < r.size(); ++i) {
      EXPECT_EQ(r[i], 0) << i;
    }
    if (c.replyStatus == 0x81) {
      for (int v : BlockValues(r)) EXPECT_GE(v, kLowestLive);
    }
  }
  // Other requests are not touched.
  EXPECT_EQ(Ask(Req({0xFD, 0xA3, 0x00}))[2], 0x80);
}

const std::map<ScanBlockKey, std::uint8_t> kSecondXBlock83 = {{{2, 55}, 0x83}};
// kAnyChannel matches a block starting at that lamp on every channel, power channels included.
const std::map<ScanBlockKey, std::uint8_t> kAnyFirstBlock83 = {{{kAnyChannel, 0}, 0x83}};
const std::map<ScanBlockKey, std::uint8_t> kFirstXBlockShort5 = {{{2, 0}, 5}};
// The last X block holds only 31 values, so cutting 40 leaves none, the ShortBeyondWhatIs case.
const std::map<ScanBlockKey, std::uint8_t> kLastXBlockShort40 = {{{2, 385}, 40}};

// clang-format off
const BlockFaultCase kBlockFaults[] = {
    // name                 status            short               ch first count reply values
    {"ChosenBlockGets83",   kSecondXBlock83,  {},                  2,  55, 55, 0x83,  0},
    {"NeighbourBlockIsFine",kSecondXBlock83,  {},                  2, 110, 55, 0x81, 55},
    {"OtherChannelIsFine",  kSecondXBlock83,  {},                  3,  55, 55, 0x81, 55},
    {"AnyChannelHitsY",     kAnyFirstBlock83, {},                  3,   0, 55, 0x83,  0},
    {"AnyChannelHitsPower", kAnyFirstBlock83, {},                 14,   0, 10, 0x83,  0},
    {"ShortByFive",         {},               kFirstXBlockShort5,  2,   0, 55, 0x81, 50},
    {"ShortOtherChannel",   {},               kFirstXBlockShort5,  3,   0, 55, 0x81, 55},
    {"ShortBeyondWhatIs",   {},               kLastXBlockShort40,  2, 385, 55, 0x81,  0},
    {"StatusBeatsShort",    kSecondXBlock83,  {{{2, 55}, 5}},      2,  55, 55, 0x83,  0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ScanBlockFault, ::testing::ValuesIn(kBlockFaults),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A request the frame refuses stays refused: the fault does not turn it into a block.
TEST_F(SignalTest, BlockFaultsLeaveRefusedRequestsAlone) {
  FaultPlan plan;
  plan.blockStatus = {{{kAnyChannel, 0}, 0x83}};
  rig.frame->SetFaultPlan(plan);
  // A count of 56 is refused as 0x02 even though a fault matches first lamp 0: refusal comes
  // before the block fault.
  EXPECT_EQ(Ask(ScanRequest(2, 0, 56, 3))[2], 0x02);
}

}  // namespace
}  // namespace ostrel::vf::testing
