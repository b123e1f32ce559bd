// The aim of a calibration run at one target: it learns how far the frame moves the pointer per
// record unit, waits for a correction to show, and ends where the frame cannot do better.
#include "calibration/target_aim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "calibration/cal_view.h"

namespace ostrel {
namespace {

using Kind = TargetAim::Step::Kind;

// A frame seen through the pointer: each record unit moves the pointer by `gain` pixels on
// its axis, the pointer shows whole pixels, and the values stop at `lowestUnits`.
struct AxisFrame {
  double startError;  // pixels, before any correction
  double gain;
  int units = 0;
  int lowestUnits = -1000000;

  int Error() const { return static_cast<int>(std::floor(startError - gain * units + 0.5)); }
  bool Add(int u) {
    const int was = units;
    units = std::max(lowestUnits, units + u);
    return units != was;
  }
};

struct Outcome {
  int corrections = 0;
  int ticks = 0;
  int dx = 0;
  int dy = 0;
  bool onTarget = false;
};

Outcome Steer(TargetAim& aim, AxisFrame& x, AxisFrame& y, int tickLimit = 500) {
  Outcome o;
  for (; o.ticks < tickLimit; ++o.ticks) {
    const TargetAim::Step s = aim.Next(x.Error(), y.Error());
    if (s.kind == Kind::kWait) continue;
    if (s.kind == Kind::kOnTarget) {
      o.onTarget = true;
      break;
    }
    aim.Applied({x.Add(s.ux), y.Add(s.uy)});
    aim.Written(true);
    ++o.corrections;
  }
  o.dx = x.Error();
  o.dy = y.Error();
  return o;
}

// From one unit per pixel the aim finds the frame's own figure, whether a unit moves the
// pointer by a fraction of a pixel (a small screen) or by nearly two (a screen of twice the
// frame's 4096 units, or a skewed record), and it stops within a pixel in a few corrections.
TEST(TargetAim, LearnsTheFramesGainAndEndsWithinAPixel) {
  struct Case {
    double ex, gx, ey, gy;
    int maxCorrections;
  };
  const Case cases[] = {
      {49.3, 0.43, -14.2, 0.23, 6},  // 1920 × 1080, skewed
      {-33.4, 1.97, 13.1, 1.05, 6},  // 7680 × 4320 at the centre: the old rule see-sawed here
      {120.0, 1.875, 80.0, 1.05, 6}, {7.0, 0.16, 3.0, 0.16, 6},  // 800 wide
      {2.0, 3.0, 0.0, 1.0, 3},  // a unit is 3 pixels: the nearest the frame can do
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ex);
    AxisFrame x{c.ex, c.gx};
    AxisFrame y{c.ey, c.gy};
    TargetAim aim;
    const Outcome o = Steer(aim, x, y);
    ASSERT_TRUE(o.onTarget);
    EXPECT_LE(o.corrections, c.maxCorrections);
    EXPECT_LE(std::abs(o.dx), c.gx > 2 ? 2 : 1);
    EXPECT_LE(std::abs(o.dy), 1);
    // Each correction waits for the pointer to show it.
    EXPECT_GE(o.ticks, o.corrections * (1 + kCalSettleTicks) - kCalSettleTicks);
  }
}

TEST(TargetAim, TheFirstCorrectionIsOneUnitPerPixelThenTheLearntGain) {
  TargetAim aim;
  TargetAim::Step s = aim.Next(20, -10);
  ASSERT_EQ(s.kind, Kind::kCorrect);
  EXPECT_EQ(s.ux, 20);
  EXPECT_EQ(s.uy, -10);
  aim.Applied({true, true});
  aim.Written(true);
  for (int i = 0; i < kCalSettleTicks; ++i) EXPECT_EQ(aim.Next(20, -10).kind, Kind::kWait);
  // The pointer moved 10 of the 20 pixels in x, and all 10 in y... and then 2 more.
  s = aim.Next(10, 2);
  ASSERT_EQ(s.kind, Kind::kCorrect);
  EXPECT_DOUBLE_EQ(aim.GainX(), 0.5);
  EXPECT_DOUBLE_EQ(aim.GainY(), 1.2);
  EXPECT_EQ(s.ux, 20);
  EXPECT_EQ(s.uy, 2);
  // A correction that did not reach the frame is not learnt from, and nothing waits for it.
  aim.Written(false);
  s = aim.Next(10, 2);
  EXPECT_EQ(s.kind, Kind::kCorrect);
  EXPECT_DOUBLE_EQ(aim.GainX(), 0.5);
  // A move too small to tell from the pixel grid still says the figure is at most (2 + 1)
  // pixels over 20 units; a move away from the target is a slipping finger and says nothing.
  aim.Applied({true, true});
  aim.Written(true);
  for (int i = 0; i < kCalSettleTicks; ++i) aim.Next(0, 0);
  aim.Next(8, 5);
  EXPECT_DOUBLE_EQ(aim.GainX(), 0.15);
  EXPECT_DOUBLE_EQ(aim.GainY(), 1.2);
}

// Values at the end of what the frame holds: the axis is corrected no more at this target,
// and the target is as near as it gets while the other axis is done.
TEST(TargetAim, AnAxisAtTheFramesLimitIsLeftWhereItIs) {
  AxisFrame x{30.0, 0.5};
  AxisFrame y{-9.0, 0.25, 0, -12};  // 3 pixels short of what the frame can hold
  TargetAim aim;
  const Outcome o = Steer(aim, x, y);
  ASSERT_TRUE(o.onTarget);
  EXPECT_LE(std::abs(o.dx), 1);
  EXPECT_EQ(o.dy, -6);
  EXPECT_EQ(y.units, -12);
  // A new target starts again on both axes.
  aim.NewTarget(false);
  const TargetAim::Step s = aim.Next(0, -6);
  EXPECT_EQ(s.kind, Kind::kCorrect);
  EXPECT_NE(s.uy, 0);
}

TEST(TargetAim, NearMisses) {
  {
    // A unit moves the pointer by less than a pixel: the aim goes on for the exact hit.
    TargetAim aim;
    aim.Next(10, 0);
    aim.Applied({true, false});
    aim.Written(true);
    for (int i = 0; i < kCalSettleTicks; ++i) aim.Next(0, 0);
    const TargetAim::Step s = aim.Next(1, 0);  // learnt: 9 pixels for 10 units
    EXPECT_EQ(s.kind, Kind::kCorrect);
    EXPECT_EQ(s.ux, 1);
    EXPECT_EQ(aim.NearMisses(), 1);
  }
  {
    // More than ten near misses at one target end it, wherever they come from.
    TargetAim aim;
    for (int i = 0; i < kCalNearMissLimit; ++i) {
      ASSERT_EQ(aim.Next(1, 1).kind, Kind::kCorrect) << i;
      aim.Written(false);
    }
    EXPECT_EQ(aim.Next(1, 1).kind, Kind::kOnTarget);
    aim.NewTarget(false);
    EXPECT_EQ(aim.NearMisses(), 0) << "counted per target";
  }
  {
    // A one-unit step from one side of the target to the other: nothing in between.
    AxisFrame x{1.0, 1.7};
    AxisFrame y{0.0, 1.0};
    TargetAim aim;
    const Outcome o = Steer(aim, x, y);
    EXPECT_TRUE(o.onTarget);
    EXPECT_EQ(o.corrections, 1);
    EXPECT_EQ(std::abs(o.dx), 1);
  }
  {
    // A target checked again after it was on its place: a pixel off is on target at once.
    TargetAim aim;
    aim.NewTarget(true);
    EXPECT_EQ(aim.Next(1, -1).kind, Kind::kOnTarget);
    aim.NewTarget(true);
    EXPECT_EQ(aim.Next(2, 0).kind, Kind::kCorrect) << "more than a pixel is corrected";
  }
}

}  // namespace
}  // namespace ostrel
