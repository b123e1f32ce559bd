// The frame's calibration: how a finger's raw position becomes the reported one, and the FD A1
// operations that read, write, store and reset the records.
#include "virtualframe/frame_calibration.h"

#include <gtest/gtest.h>

#include "touch_rig.h"

namespace ostrel::vf::testing {
namespace {

Report CalRequest(std::uint8_t sub, std::uint8_t method, const std::vector<int>& values = {}) {
  Report r = Req({0xFD, 0xA1, sub, method});
  for (std::size_t i = 0; i < values.size(); ++i) {
    r[6 + 2 * i] = static_cast<std::uint8_t>((values[i] >> 8) & 0xFF);
    r[7 + 2 * i] = static_cast<std::uint8_t>(values[i] & 0xFF);
  }
  return r;
}

Report WriteTwoPoint(int x1, int y1, int x2, int y2) {
  return CalRequest(0x01, 1, {x1, y1, x2, y1, x2, y2, x1, y2});
}

// The reported position of one finger after one beat.
ReportedPoint ReportedFor(TouchRig& rig, GlassPoint at) {
  rig.recorder.Clear();
  const int id = *rig.frame->PutFinger(at);
  rig.Beats(1);
  rig.frame->LiftFinger(id);
  rig.Beats(1);
  EXPECT_FALSE(rig.recorder.outputs.empty());
  if (rig.recorder.outputs.empty()) return {};
  return rig.recorder.outputs.front().contacts.at(0).at;
}

struct OrientationCase {
  std::uint8_t rotation;
  std::uint8_t reverse;
  ReportedPoint expected;
};

class OrientationTable : public ::testing::TestWithParam<OrientationCase> {};

// Record x1 = y1 = 1024, x2 = y2 = 3072; the finger at raw (12288, 22528), which is (1536,
// 2816) in calibration units, calibrates to (1024, 3584). Reverse mirrors x (4096 − x), then
// the rotation turns: 1 (4096 − y, x), 2 (4096 − x, 4096 − y), 3 (y, 4096 − x). Reported =
// 8 × the result.
TEST_P(OrientationTable, AFingerIsReportedThroughTheRecordReverseAndRotation) {
  const OrientationCase& c = GetParam();
  FrameProfile p = Named("large");
  p.twoPointCal = {1024, 1024, 3072, 3072};
  p.rotation = c.rotation;
  p.reverse = c.reverse;
  TouchRig rig(p);
  const GlassPoint at = rig.AtRaw(12288, 22528);
  EXPECT_EQ(ReportedFor(rig, at), c.expected);
  EXPECT_EQ(rig.frame->ReportedAt(at), c.expected) << "the query and the output agree";
}

INSTANTIATE_TEST_SUITE_P(
    EightCases, OrientationTable,
    ::testing::Values(OrientationCase{0, 0, {8192, 28672}}, OrientationCase{1, 0, {4096, 8192}},
                      OrientationCase{2, 0, {24576, 4096}}, OrientationCase{3, 0, {28672, 24576}},
                      OrientationCase{0, 1, {24576, 28672}}, OrientationCase{1, 1, {4096, 24576}},
                      OrientationCase{2, 1, {8192, 4096}}, OrientationCase{3, 1, {28672, 8192}}),
    [](const auto& tp) {
      return "Rotation" + std::to_string(tp.param.rotation) + "Reverse" +
             std::to_string(tp.param.reverse);
    });

// Undoing the mounting and mapping back through it gives the reported point again, in every
// mounting: what a finger must be put where to be reported at a screen point.
TEST_P(OrientationTable, UndoingTheMountingIsTheInverseOfTheFramesMapping) {
  const OrientationCase& c = GetParam();
  FrameCalibration cal;
  cal.mode = 1;
  cal.twoLive = FactoryTwoPoint();
  for (CalValuePoint reported :
       {CalValuePoint{512, 3584}, CalValuePoint{3000, 100}, CalValuePoint{2048, 2048}}) {
    const CalValuePoint before = UndoMounting(reported, c.rotation, c.reverse);
    const ReportedPoint r = MapToReported(cal, {before.x * 8, before.y * 8}, c.rotation, c.reverse);
    EXPECT_EQ(r.x, reported.x * 8);
    EXPECT_EQ(r.y, reported.y * 8);
  }
}

TEST(FrameCalibration, TheFactoryRecordsReportRawPositionsUnchanged) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    FrameCalibration cal;
    cal.mode = mode;
    cal.twoLive = FactoryTwoPoint();
    cal.nineLive = FactoryNinePoint();
    for (RawPoint raw : {RawPoint{0, 0}, RawPoint{1000, 31000}, RawPoint{16384, 16384},
                         RawPoint{32767, 200}, RawPoint{30000, 32767}}) {
      const ReportedPoint r = MapToReported(cal, raw, 0, 0);
      EXPECT_EQ(r.x, raw.x) << "mode " << int(mode);
      EXPECT_EQ(r.y, raw.y) << "mode " << int(mode);
    }
  }
}

// However the nine points lie, the frame reports each reference point's raw position as that
// point's ideal place (1/32 inside the edges, the middles, the centre), and between them the
// mapping is continuous.
TEST(FrameCalibration, NinePointRecordPutsEachReferencePointOnItsIdealPlace) {
  FrameProfile p = Named("skewed-calibration");
  FrameCalibration cal = FrameCalibration::FromProfile(p);
  cal.mode = 2;
  for (int k = 0; k < 9; ++k) {
    const RawPoint raw{8.0 * p.ninePointCal[2 * k], 8.0 * p.ninePointCal[2 * k + 1]};
    const ReportedPoint r = MapToReported(cal, raw, 0, 0);
    EXPECT_EQ(r.x, 8 * kIdealNinePoints[2 * k]) << "P" << k;
    EXPECT_EQ(r.y, 8 * kIdealNinePoints[2 * k + 1]) << "P" << k;
  }
  // Along a line through the centre and across several triangles no step is larger than the
  // slope allows.
  ReportedPoint before = MapToReported(cal, {0, 9000}, 0, 0);
  for (double x = 40; x <= 32767; x += 40) {
    const ReportedPoint now = MapToReported(cal, {x, 9000 + x / 3}, 0, 0);
    EXPECT_LE(std::abs(now.x - before.x), 50) << x;
    EXPECT_LE(std::abs(now.y - before.y), 50) << x;
    before = now;
  }
}

TEST(FrameCalibration, ANinePointShiftMovesEveryPositionAlikeEvenOutsideTheRing) {
  std::array<std::int32_t, 18> shifted = kIdealNinePoints;
  for (std::size_t i = 0; i < shifted.size(); ++i) shifted[i] += i % 2 == 0 ? 64 : -32;
  FrameCalibration cal;
  cal.mode = 2;
  cal.nineLive = NinePointFromValues(shifted);
  for (RawPoint raw : {RawPoint{600, 600}, RawPoint{20000, 12000}, RawPoint{32000, 31000}}) {
    const ReportedPoint r = MapToReported(cal, raw, 0, 0);
    EXPECT_EQ(r.x, raw.x - 8 * 64);
    EXPECT_EQ(r.y, raw.y + 8 * 32);
  }
}

TEST(FrameCalibration, RecordsThatCannotMapAreTold) {
  EXPECT_TRUE(UsableTwoPoint(FactoryTwoPoint()));
  EXPECT_TRUE(UsableTwoPoint(TwoPointFromCorners(3900, 100, 120, 4000))) << "mirrored is fine";
  EXPECT_FALSE(UsableTwoPoint(TwoPointFromCorners(500, 100, 500, 4000)));
  EXPECT_FALSE(UsableTwoPoint(TwoPointFromCorners(100, 700, 4000, 700)));

  EXPECT_TRUE(UsableNinePoint(FactoryNinePoint()));
  std::array<std::int32_t, 18> v = kIdealNinePoints;
  for (std::size_t i = 0; i < v.size(); i += 2) v[i] = 4096 - v[i];
  EXPECT_TRUE(UsableNinePoint(NinePointFromValues(v))) << "a mirrored grid still maps";
  v = kIdealNinePoints;
  std::swap(v[0], v[2]);  // P0 and P1 change places in x: the ring folds over
  EXPECT_FALSE(UsableNinePoint(NinePointFromValues(v)));
  EXPECT_FALSE(UsableNinePoint(NinePointRecord{})) << "all zero";
}

struct ReplyCase {
  const char* name;
  Report request;
  std::vector<std::uint8_t> reply;  // the first bytes; the rest are zero
};

void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class CalibrationReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CalibrationReplies, RepliesAreByteExact) {
  const ReplyCase& c = GetParam();
  TouchRig rig(Named("skewed-calibration"));
  const Report r = rig.Ask(c.request);
  Report expected{};
  std::copy(c.reply.begin(), c.reply.end(), expected.begin());
  EXPECT_EQ(r, expected);
}

// skewed-calibration: x1 90, y1 60 (0x003C), x2 3980 (0x0F8C), y2 4200 (0x1068); nine
// points P0 (212, 54) …
INSTANTIATE_TEST_SUITE_P(
    FdA1, CalibrationReplies,
    ::testing::Values(
        ReplyCase{"ReadTwoPoint",
                  CalRequest(0x03, 1),
                  {0xFD, 0xA1, 0x83, 0x01, 0,    0,    0x00, 0x5A, 0x00, 0x3C, 0x0F,
                   0x8C, 0x00, 0x3C, 0x0F, 0x8C, 0x10, 0x68, 0x00, 0x5A, 0x10, 0x68}},
        ReplyCase{
            "ReadNinePoint",
            CalRequest(0x03, 2),
            {0xFD, 0xA1, 0x83, 0x02, 0,    0,    0x00, 0xD4, 0x00, 0x36, 0x0F, 0x12, 0x00, 0x36,
             0x0F, 0x12, 0x0F, 0xE2, 0x00, 0xD4, 0x0F, 0xE2, 0x08, 0x11, 0x07, 0xF3, 0x00, 0xD4,
             0x08, 0x0C, 0x07, 0xF3, 0x00, 0x36, 0x0F, 0x12, 0x08, 0x0C, 0x07, 0xF3, 0x0F, 0xE2}},
        ReplyCase{"ReadWithoutMethod", CalRequest(0x03, 0), {0xFD, 0xA1, 0x02}},
        ReplyCase{"WriteTwoPoint", WriteTwoPoint(100, 100, 4000, 4000), {0xFD, 0xA1, 0x81, 0x01}},
        ReplyCase{
            "WriteTwoPointWithoutArea", WriteTwoPoint(100, 100, 100, 4000), {0xFD, 0xA1, 0x02}},
        ReplyCase{"StoreNinePoint", CalRequest(0x02, 2), {0xFD, 0xA1, 0x82, 0x02}},
        ReplyCase{"StoreWithoutMethod", CalRequest(0x02, 3), {0xFD, 0xA1, 0x02}},
        ReplyCase{"Reset", CalRequest(0x04, 0), {0xFD, 0xA1, 0x84}},
        ReplyCase{"GetMode", CalRequest(0x05, 0), {0xFD, 0xA1, 0x85, 0, 0, 0x01}},
        ReplyCase{"SetMode", Req({0xFD, 0xA1, 0x06, 0, 0, 2}), {0xFD, 0xA1, 0x86}},
        ReplyCase{"SetUnknownMode", Req({0xFD, 0xA1, 0x06, 0, 0, 3}), {0xFD, 0xA1, 0x02}},
        ReplyCase{"ViewStart", Req({0xFD, 0x04, 0x00}), {0xFD, 0x04, 0x80}},
        ReplyCase{"ViewEnd", Req({0xFD, 0x04, 0x01}), {0xFD, 0x04, 0x81}},
        ReplyCase{"PairedRequest", Req({0xFD, 0xA2, 0x12, 0, 0, 0}), {0xFD, 0xA2, 0x92}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(FrameCalibration, AWrittenRecordReadsBackAsWrittenAndTheModeAsSet) {
  TouchRig rig(Named("large"));
  // Four corners that do not agree are kept as written; the first and third map.
  Report write = CalRequest(0x01, 1, {10, 20, 4000, 30, 4010, 4020, 40, 4030});
  ASSERT_EQ(rig.Ask(write)[2], 0x81);
  const Report read = rig.Ask(CalRequest(0x03, 1));
  EXPECT_TRUE(std::equal(read.begin() + 6, read.begin() + 22, write.begin() + 6));
  ASSERT_EQ(rig.Ask(Req({0xFD, 0xA1, 0x06, 0, 0, 2}))[2], 0x86);
  EXPECT_EQ(rig.Ask(CalRequest(0x05, 0))[5], 2);
}

// Written values take effect on the next beat. A reset inside a calibration view takes back
// what the view wrote (its "否"); outside a view it brings the factory record every time, so the
// nine-point General run always measures raw positions; a stored record is what a restart
// brings back.
TEST(FrameCalibration, WriteResetStoreAndRestartAsTheCalibrationViewsNeed) {
  TouchRig rig(Named("skewed-calibration"));
  const GlassPoint at = rig.AtRaw(16384, 16384);
  // (2048 − 90) × 4096 / 3890 = 2061.7 and (2048 − 60) × 4096 / 4140 = 1966.9, times 8.
  const ReportedPoint skewed = ReportedFor(rig, at);
  EXPECT_EQ(skewed, (ReportedPoint{16494, 15735}));
  const ReportedPoint factory{16384, 16384};

  ASSERT_EQ(rig.Ask(Req({0xFD, 0x04, 0x00}))[2], 0x80);
  ASSERT_EQ(rig.Ask(WriteTwoPoint(1024, 1024, 3072, 3072))[2], 0x81);
  EXPECT_EQ(ReportedFor(rig, rig.AtRaw(12288, 12288)), (ReportedPoint{8192, 8192}));
  ASSERT_EQ(rig.Ask(WriteTwoPoint(1000, 1000, 3000, 3000))[2], 0x81);
  rig.Ask(CalRequest(0x04, 0));
  EXPECT_EQ(ReportedFor(rig, at), skewed) << "what the view found is back";
  rig.Ask(CalRequest(0x04, 0));
  EXPECT_EQ(ReportedFor(rig, at), skewed) << "and stays on a second reset";
  ASSERT_EQ(rig.Ask(Req({0xFD, 0x04, 0x01}))[2], 0x81);

  ASSERT_EQ(rig.Ask(WriteTwoPoint(1024, 1024, 3072, 3072))[2], 0x81);
  for (int i = 0; i < 2; ++i) {
    rig.Ask(CalRequest(0x04, 0));
    EXPECT_EQ(ReportedFor(rig, at), factory) << "outside a view, reset " << i + 1;
  }
  // A view opened on the factory record (the General run resets first) takes back to it.
  rig.Ask(Req({0xFD, 0x04, 0x00}));
  ASSERT_EQ(rig.Ask(WriteTwoPoint(1024, 1024, 3072, 3072))[2], 0x81);
  rig.Ask(CalRequest(0x04, 0));
  EXPECT_EQ(ReportedFor(rig, at), factory);

  ASSERT_EQ(rig.Ask(WriteTwoPoint(1024, 1024, 3072, 3072))[2], 0x81);
  ASSERT_EQ(rig.Ask(CalRequest(0x02, 1))[2], 0x82);
  ASSERT_EQ(rig.Ask(WriteTwoPoint(0, 0, 2048, 2048))[2], 0x81);  // not stored
  ASSERT_TRUE(rig.frame->Restart());
  ASSERT_TRUE(rig.WaitApplication());
  EXPECT_EQ(ReportedFor(rig, rig.AtRaw(12288, 12288)), (ReportedPoint{8192, 8192}));
  // A view left open by the restart is over: the reset is the factory one again.
  rig.Ask(CalRequest(0x04, 0));
  EXPECT_EQ(ReportedFor(rig, at), factory);
}

TEST(FrameCalibration, ResetActsOnTheRecordOfTheCurrentMethod) {
  TouchRig rig(Named("skewed-calibration"));
  ASSERT_EQ(rig.Ask(Req({0xFD, 0xA1, 0x06, 0, 0, 2}))[2], 0x86);
  const Report before2 = rig.Ask(CalRequest(0x03, 1));
  rig.Ask(CalRequest(0x04, 0));
  const Report nine = rig.Ask(CalRequest(0x03, 2));
  const NinePointRecord factory = FactoryNinePoint();
  for (std::size_t i = 0; i < 18; ++i) {
    EXPECT_EQ(nine[6 + 2 * i] << 8 | nine[7 + 2 * i], factory.values[i]) << i;
  }
  EXPECT_EQ(rig.Ask(CalRequest(0x03, 1)), before2) << "the two-point record is untouched";
}

TEST(ScanOffsets, TheLargeFrameGivesItsOffsetListsPerAxis) {
  TouchRig rig(Named("large"));
  const Report x = rig.Ask(Req({0xFD, 0xA8, 0x13, 0, 0, 0}));
  ASSERT_EQ(x[2], 0x93);
  ASSERT_EQ(x[5], 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<std::int8_t>(x[6 + i]), 2 * i - 8);
  EXPECT_EQ(x[15], 0);
  const Report y = rig.Ask(Req({0xFD, 0xA8, 0x13, 0, 0, 1}));
  ASSERT_EQ(y[2], 0x93);
  ASSERT_EQ(y[5], 7);
  EXPECT_EQ(static_cast<std::int8_t>(y[6]), -6);
  EXPECT_EQ(static_cast<std::int8_t>(y[12]), 6);
  EXPECT_EQ(rig.Ask(Req({0xFD, 0xA8, 0x13, 0, 0, 2}))[2], 0x02) << "no third axis";

  TouchRig older(Named("4401"));
  EXPECT_EQ(older.Ask(Req({0xFD, 0xA8, 0x13, 0, 0, 0}))[2], 0x02) << "a frame without a list";
}

}  // namespace
}  // namespace ostrel::vf::testing
