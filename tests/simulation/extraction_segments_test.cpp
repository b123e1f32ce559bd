/*
 * Checks how ShadowSegments turns each run of dark beams within a lamp fan into a segment bounded
 * by beam lines. It also checks how the segment pool is filled, counted down and refused when
 * full. Each test shades chosen beams, runs BlockedBeams::Compute and then ShadowSegments::Build
 * on the same levels. It then inspects the boundary lines, their kinds, the level and the flags.
 * Build also clears the lamp marks that Compute set.
 */
#include "simulation/extraction_segments.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

// 24 x 16 lamps: fans of three to seven beams.
BeamModel FanModel() {
  BeamModel m;
  std::string error;
  EXPECT_TRUE(BeamModel::Build(MakeScanAxis(24, 0, 0, 10, 12, {-4, -2, 0, 2, 4}),
                               MakeScanAxis(16, 0, 0, 8, 9, {-2, 0, 2}), m, &error))
      << error;
  return m;
}

struct SegmentsTest : ::testing::Test {
  BeamModel model = FanModel();
  BlockedBeams blocked;
  ShadowSegments segments;
  // Every beam starts at level 70, which is 100 percent and so lit; each test darkens only the
  // beams it names.
  std::vector<std::uint8_t> levels = std::vector<std::uint8_t>(model.Beams().size(), 70);

  // Both helpers are prepared once for this model, and every Build in a test reuses them.
  SegmentsTest() {
    blocked.Prepare(model);
    segments.Prepare(model);
  }
  int BeamAt(int direction, int fan, int place) const {
    return model.FanBeams(direction, fan)[place];
  }
  AxisLine LineAt(int direction, int fan, int place) const {
    return LineOf(model.Beams()[BeamAt(direction, fan, place)]);
  }
  void Shade(int direction, int fan, int place, std::uint8_t level = 0) {
    levels[BeamAt(direction, fan, place)] = level;
  }
  // Compute must run first so that Build sees this frame's blocked flags and lamp marks.
  bool Build() {
    blocked.Compute(model, levels);
    return segments.Build(model, blocked, levels);
  }
  // The only segment of a fan.
  const ShadowSegment& Only(int direction, int fan) {
    EXPECT_EQ(segments.FanSegments(direction, fan), 1) << direction << "/" << fan;
    return segments.At(segments.FanFirst(direction, fan));
  }
};

void ExpectLine(const AxisLine& actual, const AxisLine& expected) {
  EXPECT_FLOAT_EQ(actual.start, expected.start);
  EXPECT_FLOAT_EQ(actual.slope, expected.slope);
}

TEST_F(SegmentsTest, ARunInsideAFanIsBoundedByTheLitBeamsBesideItAndTakesItsDarkestLevel) {
  Shade(kFanXLeaving, 6, 1, 10);
  Shade(kFanXLeaving, 6, 2, 30);
  ASSERT_TRUE(Build());
  const ShadowSegment& s = Only(kFanXLeaving, 6);
  ExpectLine(s.left, LineAt(kFanXLeaving, 6, 0));
  ExpectLine(s.right, LineAt(kFanXLeaving, 6, 3));
  EXPECT_EQ(s.LeftKind(), kBoundaryOwnFan);
  EXPECT_EQ(s.RightKind(), kBoundaryOwnFan);
  // Places 1 and 2 are dark at levels 10 and 30, and the segment takes the percent of the beam at
  // 30.
  EXPECT_EQ(s.level, LevelPercent(30));
  EXPECT_EQ(s.firstBeam, 1);
  EXPECT_EQ(s.beams, 2);
  EXPECT_NE(s.flags & kSegmentFinished, 0);
  EXPECT_TRUE(s.Free());
}

TEST_F(SegmentsTest, TwoRunsOfOneFanAreTwoSegments) {
  Shade(kFanXLeaving, 4, 0);
  Shade(kFanXLeaving, 4, 3);
  Shade(kFanXLeaving, 4, 4);
  ASSERT_TRUE(Build());
  ASSERT_EQ(segments.FanSegments(kFanXLeaving, 4), 2);
  EXPECT_EQ(segments.WorkingCount(kFanXLeaving, 4), 2);
  // A run at place 0 and a run at places 3 to 4 give two segments; the second sits right after the
  // first in the pool and is bounded by the lit beams at places 2 and 5.
  const ShadowSegment& second = segments.At(segments.FanFirst(kFanXLeaving, 4) + 1);
  ExpectLine(second.left, LineAt(kFanXLeaving, 4, 2));
  ExpectLine(second.right, LineAt(kFanXLeaving, 4, 5));
}

TEST_F(SegmentsTest, ARunAtAFansFirstBeamTakesTheFirstLitFirstBeamOfAnEarlierFan) {
  Shade(kFanXLeaving, 6, 0);
  Shade(kFanXLeaving, 5, 0);  // fan 5's first beam is dark as well: fan 4's is taken
  ASSERT_TRUE(Build());
  const ShadowSegment& s = Only(kFanXLeaving, 6);
  // Fan 6 has no lit beam before place 0, and fan 5's first beam is dark too, so the left line is
  // taken from fan 4's first beam.
  ExpectLine(s.left, LineAt(kFanXLeaving, 4, 0));
  EXPECT_EQ(s.LeftKind(), kBoundaryBorrowed);
  ExpectLine(s.right, LineAt(kFanXLeaving, 6, 1));
  EXPECT_EQ(s.RightKind(), kBoundaryOwnFan);
}

TEST_F(SegmentsTest, ARunAtAFansLastBeamTakesTheLastBeamOfTheNextFan) {
  const int last = static_cast<int>(model.FanBeams(kFanYLeaving, 3).size()) - 1;
  Shade(kFanYLeaving, 3, last);
  ASSERT_TRUE(Build());
  const ShadowSegment& s = Only(kFanYLeaving, 3);
  const int nextLast = static_cast<int>(model.FanBeams(kFanYLeaving, 4).size()) - 1;
  // The dark last beam has no lit neighbour after it in fan 3, so the right line is the last beam
  // of fan 4, marked as borrowed.
  ExpectLine(s.right, LineAt(kFanYLeaving, 4, nextLast));
  EXPECT_EQ(s.RightKind(), kBoundaryBorrowed);
}

TEST_F(SegmentsTest, RunsAtTheEndsOfAnAxisAreBoundedByItsBorderLines) {
  // The very first beam of the first fan, and the very last of the last.
  Shade(kFanXLeaving, 0, 0);
  const int lastFan = model.FanCount(kFanXLeaving) - 1;
  const int lastBeam = static_cast<int>(model.FanBeams(kFanXLeaving, lastFan).size()) - 1;
  Shade(kFanXLeaving, lastFan, lastBeam);
  ASSERT_TRUE(Build());
  const AreaRect inner = model.InnerArea();
  const ShadowSegment& first = Only(kFanXLeaving, 0);
  // With no fan before the first or after the last, the bounds are the inner area's left and right
  // edges, given as lines with slope 0.
  ExpectLine(first.left, {inner.left, 0.0f});
  EXPECT_EQ(first.LeftKind(), kBoundaryBorrowed);
  const ShadowSegment& last = Only(kFanXLeaving, lastFan);
  ExpectLine(last.right, {inner.right, 0.0f});
  EXPECT_EQ(last.RightKind(), kBoundaryBorrowed);
}

TEST_F(SegmentsTest, BuildingClearsEveryLampMarkAndConsumingCountsDown) {
  Shade(kFanXLeaving, 6, 1);
  Shade(kFanYLeaving, 2, 2);
  ASSERT_TRUE(Build());
  for (int d = 0; d < kFanDirections; ++d) {
    for (int k = 0; k < model.FanCount(d); ++k) EXPECT_FALSE(blocked.Marked(d, k)) << d << k;
  }
  // Each shaded beam is a run in the fan it leaves and in the one it reaches.
  EXPECT_EQ(segments.Total(), 4);
  const int i = segments.FanFirst(kFanXLeaving, 6);
  // Consuming the same segment twice lowers Remaining only once, from 4 to 3, and leaves neither
  // the finished nor the claimed flag set.
  segments.Consume(i);
  segments.Consume(i);
  EXPECT_EQ(segments.Remaining(), 3);
  EXPECT_EQ(segments.WorkingCount(kFanXLeaving, 6), 0);
  EXPECT_TRUE(segments.At(i).Consumed());
  EXPECT_EQ(segments.At(i).flags & (kSegmentFinished | kSegmentClaimed), 0);
}

// The number of runs of dark beams in all fans of all directions.
int Runs(const BeamModel& m, const std::vector<std::uint8_t>& levels) {
  int runs = 0;
  for (int d = 0; d < kFanDirections; ++d) {
    for (int k = 0; k < m.FanCount(d); ++k) {
      bool inRun = false;
      for (const std::uint16_t b : m.FanBeams(d, k)) {
        // Uses the same percent limit as BlockedBeams; a run starts at each dark beam that opens
        // the fan or follows a lit one.
        const bool dark = LevelPercent(levels[b]) <= kBlockedPercent;
        if (dark && !inRun) ++runs;
        inRun = dark;
      }
    }
  }
  return runs;
}

TEST(ShadowSegmentPool, MoreSegmentsThanThePoolHoldsYieldNone) {
  // Wide fans (29 offsets), every other beam dark.
  std::vector<int> offsets;
  // Offsets -28 to 28 in steps of 2 give 29 beams per lamp; darkening every even beam index then
  // gives more runs than kSegmentPoolSize.
  for (int o = -28; o <= 28; o += 2) offsets.push_back(o);
  BeamModel m;
  ASSERT_TRUE(BeamModel::Build(MakeScanAxis(200, 0, 0, 10, 10, offsets),
                               MakeScanAxis(120, 0, 0, 10, 10, offsets), m, nullptr));
  std::vector<std::uint8_t> levels(m.Beams().size(), 70);
  for (std::size_t b = 0; b < levels.size(); b += 2) levels[b] = 0;
  ASSERT_GT(Runs(m, levels), kSegmentPoolSize);
  BlockedBeams blocked;
  blocked.Prepare(m);
  blocked.Compute(m, levels);
  ShadowSegments segments;
  segments.Prepare(m);
  // A full pool makes Build fail as a whole: no segment is kept, and the lamp marks are cleared
  // all the same.
  EXPECT_FALSE(segments.Build(m, blocked, levels));
  EXPECT_EQ(segments.Total(), 0);
  EXPECT_EQ(segments.Remaining(), 0);
  for (int d = 0; d < kFanDirections; ++d) {
    for (int k = 0; k < m.FanCount(d); ++k) ASSERT_FALSE(blocked.Marked(d, k));
  }

  // Light most of the frame: what is left fits.
  for (std::size_t b = levels.size() / 4; b < levels.size(); ++b) levels[b] = 70;
  ASSERT_LE(Runs(m, levels), kSegmentPoolSize);
  // Compute runs again without a new Prepare, and the same segments object now builds exactly one
  // segment per run.
  blocked.Compute(m, levels);
  EXPECT_TRUE(segments.Build(m, blocked, levels));
  EXPECT_EQ(segments.Total(), Runs(m, levels));
}

}  // namespace
}  // namespace ostrel
