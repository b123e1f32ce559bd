// The frame's own touch reports: what a beat carries for the fingers on the glass, as the
// tool's recorded-data reader takes the 02 records apart.
#include <gtest/gtest.h>

#include <cmath>

#include "touch_rig.h"

namespace ostrel::vf::testing {
namespace {

// Raw position of X lamp n on the 200-lamp axis of the large frame, and of Y lamp n on its
// 120-lamp axis: lamp 0 is 0, the last lamp 32767.
int RawX(int lamp) {
  return static_cast<int>(std::lround(lamp * 32767.0 / 199.0));
}
int RawY(int lamp) {
  return static_cast<int>(std::lround(lamp * 32767.0 / 119.0));
}
GlassPoint AtLamps(int xLamp, int yLamp) {
  return {10 + xLamp * 8.5, 10 + yLamp * 8.5};
}

struct PairCase {
  int fingers;
  std::size_t reports;  // 1, or 2 with the continuation
  int countByte;
  int pointsInContinuation;
};

class TouchReportPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(TouchReportPairs, FingersFillTheFirstReportAndTheContinuation) {
  const PairCase& c = GetParam();
  TouchRig rig;
  std::array<RecordedPoint, 10> expected{};
  for (int i = 0; i < c.fingers; ++i) {
    ASSERT_TRUE(rig.frame->PutFinger(AtLamps(10 + 15 * i, 5 + 10 * i)));
    expected[static_cast<std::size_t>(i)] = {RawX(10 + 15 * i), RawY(5 + 10 * i)};
  }
  rig.Beats(1);

  ASSERT_EQ(rig.recorder.reports.size(), c.reports);
  const Report& first = rig.recorder.reports[0];
  EXPECT_EQ(first[0], 0x02);
  EXPECT_EQ(first[61], c.countByte);
  if (c.reports == 2) {
    const Report& rest = rig.recorder.reports[1];
    EXPECT_EQ(rest[0], 0x02);
    EXPECT_EQ(rest[61], 0) << "a continuation has contact count 0";
    for (std::size_t slot = 0; slot < 6; ++slot) {
      const bool used = static_cast<int>(slot) < c.pointsInContinuation;
      const std::size_t at = 3 + 10 * slot;
      EXPECT_EQ(rest[at + 5], used ? 1 : 0) << "slot " << slot;
    }
  }
  TouchRecordReader reader;
  for (const Report& r : rig.recorder.reports) reader.Take(r);
  EXPECT_EQ(reader.Slots(), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, TouchReportPairs,
                         ::testing::Values(PairCase{1, 1, 1, 0}, PairCase{6, 1, 6, 0},
                                           PairCase{7, 2, 7, 1}, PairCase{10, 2, 10, 4}),
                         [](const auto& tp) {
                           return std::to_string(tp.param.fingers) + "Fingers";
                         });

TEST(TouchReports, EachContactCarriesItsIdStateAndSizeAndLeavesTheCountByteFree) {
  TouchRig rig;
  std::vector<int> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(*rig.frame->PutFinger(AtLamps(20 + 20 * i, 60), 8.0 + i));
  }
  rig.Beats(1);
  ASSERT_EQ(rig.recorder.reports.size(), 1u);
  const Report& r = rig.recorder.reports[0];
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = 3 + 10 * i;
    EXPECT_EQ(r[at + 4], ids[i]);
    EXPECT_EQ(r[at + 5], 0x01) << "touching";
    EXPECT_EQ(r[at + 6], 8 + i) << "width in mm";
    EXPECT_EQ(r[at + 7], 8 + i) << "height in mm";
    if (i < 5) {
      EXPECT_EQ(r[at + 8] | r[at + 9], 0);
    }
  }
  EXPECT_EQ(r[61], 6) << "the sixth contact's bytes stop short of the count";
  EXPECT_EQ(r[62] | r[63] | r[1] | r[2], 0);
}

// Down, moved, lifted: the lift is reported once at the last place, then nothing.
TEST(TouchReports, AFingerIsReportedEveryBeatUntilItsLiftIsReportedOnce) {
  TouchRig rig;
  const int id = *rig.frame->PutFinger(AtLamps(50, 50));
  rig.Beats(3);
  ASSERT_TRUE(rig.frame->MoveFinger(id, AtLamps(60, 50)));
  rig.Beats(1);
  ASSERT_TRUE(rig.frame->LiftFinger(id));
  rig.Beats(5);

  ASSERT_EQ(rig.recorder.outputs.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.recorder.outputs[i].contacts.at(0).down);
  EXPECT_EQ(rig.recorder.outputs[3].contacts[0].at.x, RawX(60));
  const TouchContact& last = rig.recorder.outputs[4].contacts.at(0);
  EXPECT_FALSE(last.down);
  EXPECT_EQ(last.at.x, RawX(60));
  EXPECT_EQ(rig.recorder.reports.back()[3 + 5], 0) << "the lift clears the touching bit";
  EXPECT_TRUE(rig.frame->FingersIdle());
}

// A tap between two beats is still reported: down on one beat, lifted on the next; its id is
// not handed to another finger before that.
TEST(TouchReports, ATapShorterThanABeatIsNotLost) {
  TouchRig rig;
  const int tap = *rig.frame->PutFinger(AtLamps(30, 30));
  ASSERT_TRUE(rig.frame->LiftFinger(tap));
  EXPECT_TRUE(rig.frame->FingersDown().empty());
  const int other = *rig.frame->PutFinger(AtLamps(90, 30));
  EXPECT_NE(other, tap);
  rig.Beats(2);
  ASSERT_EQ(rig.recorder.outputs.size(), 2u);
  const auto& beat1 = rig.recorder.outputs[0].contacts;
  ASSERT_EQ(beat1.size(), 2u);
  EXPECT_EQ(beat1[0].id, tap);
  EXPECT_TRUE(beat1[0].down);
  const auto& beat2 = rig.recorder.outputs[1].contacts;
  ASSERT_EQ(beat2.size(), 2u);
  EXPECT_EQ(beat2[0].id, other);
  EXPECT_EQ(beat2[1].id, tap);
  EXPECT_FALSE(beat2[1].down);
}

// Mouse and single-touch mode report one contact, the first finger down; when it lifts, its
// release takes the beat and the next finger follows on the one after.
TEST(TouchReports, SinglePointModesReportTheFirstFingerAndHandOverAfterItsRelease) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    FrameProfile p = Named("large");
    p.touchMode = mode;
    TouchRig rig(p);
    const int a = *rig.frame->PutFinger(AtLamps(40, 40));
    const int b = *rig.frame->PutFinger(AtLamps(80, 40));
    rig.Beats(1);
    rig.frame->LiftFinger(a);
    rig.Beats(2);
    ASSERT_EQ(rig.recorder.outputs.size(), 3u);
    EXPECT_EQ(rig.recorder.outputs[0].contacts,
              (std::vector<TouchContact>{
                  {a,
                   {static_cast<std::uint16_t>(RawX(40)), static_cast<std::uint16_t>(RawY(40))},
                   10,
                   10,
                   true}}));
    ASSERT_EQ(rig.recorder.outputs[1].contacts.size(), 1u);
    EXPECT_EQ(rig.recorder.outputs[1].contacts[0].id, a);
    EXPECT_FALSE(rig.recorder.outputs[1].contacts[0].down);
    ASSERT_EQ(rig.recorder.outputs[2].contacts.size(), 1u);
    EXPECT_EQ(rig.recorder.outputs[2].contacts[0].id, b);
    EXPECT_EQ(rig.recorder.outputs[2].touchMode, mode);
  }
}

TEST(TouchReports, AFrameWithFewerPointsReportsItsFirstFingersOnly) {
  FrameProfile p = Named("large");
  p.maxPoints = 6;
  TouchRig rig(p);
  for (int i = 0; i < 8; ++i) rig.frame->PutFinger(AtLamps(10 + 20 * i, 20));
  rig.Beats(1);
  ASSERT_EQ(rig.recorder.reports.size(), 1u);
  EXPECT_EQ(rig.recorder.reports[0][61], 6);
  EXPECT_EQ(rig.recorder.outputs[0].contacts.back().id, 6);
}

// Beyond the first and last uncut lamps no beam runs: a finger there is not seen, and one that
// slides out of the sensed area is reported lifted.
TEST(TouchReports, OnlyFingersInsideTheSensedAreaAreReported) {
  FrameProfile p = Named("large");
  p.edge.xCutStart = 4;
  TouchRig rig(p);
  rig.frame->PutFinger({5.0, 100.0});    // in the border
  rig.frame->PutFinger(AtLamps(2, 20));  // over cut lamps
  const int id = *rig.frame->PutFinger(AtLamps(4, 20));
  rig.Beats(1);
  ASSERT_EQ(rig.recorder.outputs.size(), 1u);
  ASSERT_EQ(rig.recorder.outputs[0].contacts.size(), 1u);
  EXPECT_EQ(rig.recorder.outputs[0].contacts[0].id, id);
  rig.frame->MoveFinger(id, AtLamps(3, 20));
  rig.Beats(2);
  ASSERT_EQ(rig.recorder.outputs.size(), 2u);
  EXPECT_FALSE(rig.recorder.outputs[1].contacts.at(0).down);
}

// Touch disabled from the host (FD A4 0x08): the fingers shown are released and nothing more
// is reported until it is enabled again.
TEST(TouchReports, DisablingTouchReleasesTheFingersShown) {
  TouchRig rig;
  rig.frame->PutFinger(AtLamps(100, 60));
  rig.Beats(1);
  rig.Ask(Req({0xFD, 0xA4, 0x08, 0, 0, 0}));
  rig.recorder.Clear();
  rig.Beats(3);
  ASSERT_EQ(rig.recorder.outputs.size(), 1u);
  EXPECT_FALSE(rig.recorder.outputs[0].contacts.at(0).down);
  rig.Ask(Req({0xFD, 0xA4, 0x08, 0, 0, 1}));
  rig.recorder.Clear();
  rig.Beats(1);
  ASSERT_EQ(rig.recorder.outputs.size(), 1u);
  EXPECT_TRUE(rig.recorder.outputs[0].contacts.at(0).down);
}

// Off the bus nothing goes out; the finger on the glass is reported again, as a new touch,
// once the application is back.
TEST(TouchReports, AFrameOffTheBusReportsNothingAndStartsAfreshWhenBack) {
  TouchRig rig;
  rig.frame->PutFinger(AtLamps(100, 60));
  rig.Beats(1);
  rig.frame->Unplug();
  rig.recorder.Clear();
  rig.Beats(5);
  EXPECT_TRUE(rig.recorder.reports.empty());
  rig.frame->Replug();
  rig.Beats(1);
  ASSERT_EQ(rig.recorder.outputs.size(), 1u);
  ASSERT_EQ(rig.recorder.outputs[0].contacts.size(), 1u);
  EXPECT_TRUE(rig.recorder.outputs[0].contacts[0].down);
}

// On the frame's own clock the beats run by themselves while a finger is down and reach an
// open handle like any other report.
TEST(TouchReports, TheFrameSendsTouchReportsOnItsOwnClock) {
  FrameRig rig(Named("large"));
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  const int id = *rig.frame->PutFinger(AtLamps(100, 60));
  const auto isTouch = [](const Report& r) { return r[0] == 0x02; };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader->NextWhere(isTouch)) << "beat " << i;
  rig.frame->LiftFinger(id);
  const auto lifted = reader->NextWhere([](const Report& r) { return r[0] == 0x02 && r[8] == 0; });
  ASSERT_TRUE(lifted);
  EXPECT_EQ(lifted->at(61), 1);
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!rig.frame->FingersIdle() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(rig.frame->FingersIdle());
  EXPECT_FALSE(rig.frame->AdvanceTouchClock(std::chrono::milliseconds(10)))
      << "a frame on its own clock is not driven from outside";
}

}  // namespace
}  // namespace ostrel::vf::testing
