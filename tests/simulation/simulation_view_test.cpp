/*
 * Tests SimulationView's mapping of millimetres to screen pixels. This covers where a run is
 * placed, moving the origin with arrow keys, zooming with the wheel, holding extreme inputs to a
 * bounded pixel, and ReportedPointMm turning raw 0 to 32767 positions into millimetres on the
 * large model.
 */
#include "simulation/simulation_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace ostrel {
namespace {

// 200 × 120 lamps with 10 mm borders: 1711.5 × 1031.5 mm, cut to 1711 × 1031.
BeamModel LargeModel() {
  BeamModel m;
  std::string error;
  EXPECT_TRUE(BeamModel::Build(MakeScanAxis(200, 0, 0, 10, 10, {-2, 0, 2}),
                               MakeScanAxis(120, 0, 0, 10, 10, {-2, 0, 2}), m, &error))
      << error;
  return m;
}

TEST(SimulationView, ARunStartsAtTheOriginWithTheFrameAcrossTheScreen) {
  const BeamModel m = LargeModel();
  const SimulationView v = SimulationView::ForRun(1920, m);
  // For a 1920-wide screen the origin is (150, 50), and the 1711 mm width maps to 1740 pixels.
  EXPECT_EQ(v.originX, 150);
  EXPECT_EQ(v.originY, 50);
  EXPECT_FLOAT_EQ(v.scale, 1740.0f / 1711.0f);
  EXPECT_EQ(v.X(0), 150);
  EXPECT_EQ(v.X(1711), 150 + 1740);
  // Truncated, not rounded: 10.9 mm is 11.08 pixels.
  EXPECT_EQ(v.X(10.9f), 161);
  EXPECT_EQ(v.Y(-10.9f), 50 - 11);
}

TEST(SimulationView, ArrowsMoveTheOriginAndTheWheelZooms) {
  SimulationView v;
  struct Step {
    ViewKey key;
    int x, y;
  };
  // A default view starts at (150, 50), and each arrow moves the origin 100 pixels. Up may take y
  // below zero.
  for (const Step& s : {Step{ViewKey::kLeft, 50, 50}, Step{ViewKey::kDown, 50, 150},
                        Step{ViewKey::kRight, 150, 150}, Step{ViewKey::kUp, 150, 50},
                        Step{ViewKey::kUp, 150, -50}}) {
    v.Move(s.key);
    EXPECT_EQ(v.originX, s.x);
    EXPECT_EQ(v.originY, s.y);
  }
  v.Zoom(true);
  EXPECT_FLOAT_EQ(v.scale, 2.0f);
  v.Zoom(false);
  v.Zoom(false);
  EXPECT_FLOAT_EQ(v.scale, 0.5f);
  // Each wheel step doubles or halves the scale. The scale is held to 1/1024 through 1024, that is
  // two to the power of -10 through 10.
  for (int i = 0; i < 100; ++i) v.Zoom(true);
  EXPECT_FLOAT_EQ(v.scale, 1024.0f) << "the zoom stops before the numbers run away";
  for (int i = 0; i < 100; ++i) v.Zoom(false);
  EXPECT_FLOAT_EQ(v.scale, 1.0f / 1024.0f);
}

TEST(SimulationView, AnyRecordedNumberGivesAPixelThePainterCanTake) {
  SimulationView v;
  v.scale = 1024.0f;
  for (const float mm : {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -1e30f, 1e30f}) {
    // NaN, infinity and huge values all land within 100000 pixels of the default origin (150, 50).
    EXPECT_LE(std::abs(v.X(mm)), 100150) << mm;
    EXPECT_LE(std::abs(v.Y(mm)), 100050) << mm;
  }
}

TEST(ReportedPointMm, RawPositionsRunFromTheFirstToTheLastLamp) {
  const BeamModel m = LargeModel();
  struct Case {
    std::int32_t x, y;
    float mmX, mmY;
  };
  // Raw 0 is the first lamp at 10 mm and raw 32767 is the last lamp at 1701.5 mm. Raw 16384 falls
  // linearly in between, at 10 + 1691.5 × 16384 / 32767.
  for (const Case& c : {Case{0, 0, 10.0f, 10.0f}, Case{32767, 32767, 1701.5f, 1021.5f},
                        Case{16384, 0, 10.0f + 1691.5f * 16384.0f / 32767.0f, 10.0f}}) {
    const OutlinePoint p = ReportedPointMm(m, {c.x, c.y});
    EXPECT_NEAR(p.x, c.mmX, 1e-3) << c.x;
    EXPECT_NEAR(p.y, c.mmY, 1e-3) << c.y;
  }
}

}  // namespace
}  // namespace ostrel
