/*
 * Runs the whole chain on rendered finger shadows: BlockedBeams, then ShadowSegments, then
 * TouchCountEstimate. It checks the per-direction shadow counts, including the cap at
 * kMaxTouchEstimate.
 */
#include "simulation/extraction_estimate.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/scan_scene.h"

namespace ostrel {
namespace {

using testing::Finger;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; after a failed build it still returns whatever estimate results.
std::array<int, kFanDirections> Estimate(const std::vector<Finger>& fingers) {
  BeamModel m;
  EXPECT_TRUE(testing::BuildMeasureModel(m));
  const std::vector<std::uint8_t> levels = testing::RenderLevels(m, fingers);
  BlockedBeams blocked;
  blocked.Prepare(m);
  blocked.Compute(m, levels);
  ShadowSegments segments;
  segments.Prepare(m);
  EXPECT_TRUE(segments.Build(m, blocked, levels));
  TouchCountEstimate estimate;
  return estimate.Estimate(m, segments);
}

TEST(TouchCountEstimate, CountsTheSeparateShadowsOfEachAxis) {
  using A = std::array<int, kFanDirections>;
  EXPECT_EQ(Estimate({}), (A{0, 0, 0, 0}));
  EXPECT_EQ(Estimate({{800, 500, 10}}), (A{1, 1, 1, 1}));
  // Far apart on both axes.
  EXPECT_EQ(Estimate({{300, 200, 10}, {1400, 850, 10}}), (A{2, 2, 2, 2}));
  // Side by side: one shadow across, two along.
  const A sideBySide = Estimate({{500, 500, 10}, {900, 500, 10}});
  // Both fingers lie at y 500, so the X fans see two separate shadows while a Y fan sees them as
  // one.
  EXPECT_EQ(sideBySide[kFanXArriving], 2);
  EXPECT_EQ(sideBySide[kFanYLeaving], 1);
}

TEST(TouchCountEstimate, IsHeldToFifteen) {
  std::vector<Finger> many;
  for (int i = 0; i < 20; ++i) {
    many.push_back(
        {100.0f + 75.0f * static_cast<float>(i), 80.0f + 45.0f * static_cast<float>(i), 10});
  }
  // Twenty columns; along Y their straightest beams still come close somewhere.
  const std::array<int, kFanDirections> e = Estimate(many);
  // The twenty fingers step diagonally across the frame, so along X they stay apart and the count
  // reaches the cap; along Y the test only requires the cap to hold.
  EXPECT_EQ(e[kFanXArriving], kMaxTouchEstimate);
  EXPECT_EQ(e[kFanXLeaving], kMaxTouchEstimate);
  EXPECT_LE(e[kFanYLeaving], kMaxTouchEstimate);
}

}  // namespace
}  // namespace ostrel
