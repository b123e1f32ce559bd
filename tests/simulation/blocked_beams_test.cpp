/*
 * Checks how beam levels become percents and where the blocked limit falls, then checks
 * BlockedBeams. Prepare sizes it for a model. Compute flags each beam at or below the limit,
 * counts those beams per axis and marks the lamp fan at both ends of each blocked beam. Every
 * Compute rebuilds the flags and counts, but marks stay until ClearMark or ClearMarks removes
 * them.
 */
#include "simulation/blocked_beams.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim_fixture.h"

namespace ostrel {
namespace {

using testing::SmallModel;

TEST(BeamLevels, PercentAndTheBlockedLimit) {
  struct Case {
    std::uint8_t level;
    int percent;
    bool blocked;
  };
  // Level 42 gives 60 percent and counts as blocked, while 43 gives 61 and does not, so these
  // cases pin kBlockedPercent between 60 and 61.
  const Case cases[] = {
      {0, 0, true}, {42, 60, true}, {43, 61, false}, {70, 100, false}, {255, 364, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelPercent(c.level), c.percent) << int(c.level);
    EXPECT_EQ(LevelPercent(c.level) <= kBlockedPercent, c.blocked) << int(c.level);
  }
}

// Lists, in rising order, the fans of one direction whose lamp mark is set, so a test can compare
// the whole set at once.
std::vector<int> MarkedFans(const BlockedBeams& b, const BeamModel& m, int direction) {
  std::vector<int> fans;
  for (int k = 0; k < m.FanCount(direction); ++k) {
    if (b.Marked(direction, k)) fans.push_back(k);
  }
  return fans;
}

TEST(BlockedBeams, FlagsCountsAndTheFansOfEachLampPair) {
  const BeamModel m = SmallModel();
  BlockedBeams b;
  b.Prepare(m);
  std::vector<std::uint8_t> levels(m.Beams().size(), 70);
  levels[5] = 42;  // X beam lamp 5 -> lamp 7: pair (7, 5)
  levels[6] = 43;  // not blocked
  levels[7] = 0;   // Y beam lamp 0 -> lamp 2: pair (0, 2)
  levels[9] = 10;  // Y beam lamp 2 -> lamp 4: pair (2, 4)
  // Each blocked beam marks one fan in each direction of its axis: the fan of the lamp it leaves
  // and the fan of the lamp it reaches.
  b.Compute(m, levels);

  EXPECT_EQ(b.BlockedCount(kScanX), 1);
  EXPECT_EQ(b.BlockedCount(kScanY), 2);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(b.Blocked(static_cast<int>(i)), i == 5 || i == 7 || i == 9) << i;
  }
  EXPECT_EQ(MarkedFans(b, m, kFanXArriving), std::vector<int>{7});
  EXPECT_EQ(MarkedFans(b, m, kFanXLeaving), std::vector<int>{5});
  EXPECT_EQ(MarkedFans(b, m, kFanYLeaving), (std::vector<int>{0, 2}));
  EXPECT_EQ(MarkedFans(b, m, kFanYArriving), (std::vector<int>{2, 4}));
}

TEST(BlockedBeams, ANewFrameClearsFlagsAndCountsButLeavesMarksToTheExtraction) {
  const BeamModel m = SmallModel();
  BlockedBeams b;
  b.Prepare(m);
  std::vector<std::uint8_t> levels(m.Beams().size(), 70);
  levels[0] = 0;
  b.Compute(m, levels);
  levels[0] = 70;
  b.Compute(m, levels);
  EXPECT_FALSE(b.Blocked(0));
  EXPECT_EQ(b.BlockedCount(kScanX), 0);
  EXPECT_TRUE(b.Marked(kFanXArriving, 2));
  EXPECT_TRUE(b.Marked(kFanXLeaving, 0));
  b.ClearMark(kFanXArriving, 2);
  EXPECT_FALSE(b.Marked(kFanXArriving, 2));
  b.ClearMarks();
  EXPECT_FALSE(b.Marked(kFanXLeaving, 0));
}

TEST(BlockedBeams, BeamsWithoutALevelAreLit) {
  const BeamModel m = SmallModel();
  BlockedBeams b;
  b.Prepare(m);
  const std::vector<std::uint8_t> levels(3, 0);  // only the first three beams sent
  // Beams past the end of levels count as lit, so only beams 0 to 2 are blocked, and all three lie
  // on X.
  b.Compute(m, levels);
  EXPECT_EQ(b.BlockedCount(kScanX), 3);
  EXPECT_EQ(b.BlockedCount(kScanY), 0);
  EXPECT_FALSE(b.Blocked(3));
}

}  // namespace
}  // namespace ostrel
