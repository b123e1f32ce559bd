#include "simulation/extraction_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel {
namespace {

Outline Square(float left, float top, float side) {
  return RectOutline({left, top, left + side, top + side});
}

TEST(ExtractionGeometry, LinesOfBothAxesCrossWhereBothEquationsHold) {
  const AxisLine x{100.0f, 0.05f};  // x = 100 + 0.05 y
  const AxisLine y{40.0f, -0.02f};  // y = 40 - 0.02 x
  const OutlinePoint p = Crossing(x, y);
  EXPECT_NEAR(p.x, x.At(p.y), 1e-4);
  EXPECT_NEAR(p.y, y.At(p.x), 1e-4);
}

TEST(ExtractionGeometry, CuttingAnOutlineKeepsOneSideOrRefusesToLoseIt) {
  struct Case {
    int axis;
    AxisLine line;
    bool keepAbove;
    Cut expected;
    float area;
  };
  // The square (0,0)-(10,10), area 100.
  const Case cases[] = {
      {kScanX, {5, 0}, true, Cut::kCut, 50},        // x >= 5
      {kScanX, {5, 0}, false, Cut::kCut, 50},       // x <= 5
      {kScanY, {2, 0}, true, Cut::kCut, 80},        // y >= 2
      {kScanX, {-1, 0}, true, Cut::kNothing, 100},  // wholly above
      {kScanX, {11, 0}, true, Cut::kRefused, 100},  // nothing left
      {kScanX, {0, 1}, true, Cut::kCut, 50},        // x >= y: a triangle
      {kScanX, {10, 0}, true, Cut::kRefused, 100},  // only an edge would be left
  };
  for (const Case& c : cases) {
    Outline o = Square(0, 0, 10);
    EXPECT_EQ(CutOutline(o, c.axis, c.line, c.keepAbove), c.expected)
        << c.axis << " " << c.line.start << " " << c.line.slope << " " << c.keepAbove;
    EXPECT_NEAR(OutlineArea(o), c.area, 1e-3) << c.line.start;
  }
}

TEST(ExtractionGeometry, ACutThatWouldNeedMoreThanAnOutlineHoldsIsRefused) {
  // A polygon of 32 points around a circle; cutting off a single corner needs a 33rd point.
  Outline o;
  for (int i = 0; i < kMaxOutlinePoints; ++i) {
    const double a = 2 * M_PI * i / kMaxOutlinePoints;
    o.points[i] = {static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a))};
  }
  o.count = kMaxOutlinePoints;
  const Outline before = o;
  EXPECT_EQ(CutOutline(o, kScanX, {9.9f, 0}, false), Cut::kRefused);
  EXPECT_EQ(o, before);
  // Cutting away half of it needs fewer points.
  EXPECT_EQ(CutOutline(o, kScanX, {0, 0}, true), Cut::kCut);
  EXPECT_LE(o.count, kMaxOutlinePoints);
}

TEST(ExtractionGeometry, ABandCutIsWholeOrNotAtAll) {
  Outline o = Square(0, 0, 10);
  EXPECT_EQ(CutBand(o, kScanX, {2, 0}, {6, 0}), Cut::kCut);
  EXPECT_NEAR(OutlineArea(o), 40, 1e-3);
  // The low line keeps part, the high line nothing: the outline stays as it was.
  const Outline before = o;
  EXPECT_EQ(CutBand(o, kScanX, {4, 0}, {1, 0}), Cut::kRefused);
  EXPECT_EQ(o, before);
  EXPECT_EQ(CutBand(o, kScanY, {-5, 0}, {20, 0}), Cut::kNothing);
}

TEST(ExtractionGeometry, ABandTheOutlineLiesInLeavesItPointForPoint) {
  // Points on the lines themselves count as inside.
  Outline onLines = Square(2, 0, 4);
  const Outline square = onLines;
  EXPECT_EQ(CutBand(onLines, kScanX, {2, 0}, {6, 0}), Cut::kNothing);
  EXPECT_EQ(onLines, square);
  // A side a hair outside is cut off.
  Outline wider = RectOutline({2, 0, 6.01f, 4});
  EXPECT_EQ(CutBand(wider, kScanX, {2, 0}, {6, 0}), Cut::kCut);
  EXPECT_NEAR(OutlineArea(wider), 16.0f, 1e-3);
  Outline empty;
  EXPECT_EQ(CutBand(empty, kScanX, {2, 0}, {6, 0}), Cut::kRefused);
}

TEST(ExtractionGeometry, AreaOfOutlinesOfEverySize) {
  Outline none;
  Outline one;
  one.points[0] = {3, 4};
  one.count = 1;
  Outline two = one;
  two.points[1] = {6, 8};
  two.count = 2;
  EXPECT_EQ(OutlineArea(none), 0.0f);
  EXPECT_EQ(OutlineArea(one), 1.0f);
  EXPECT_FLOAT_EQ(OutlineArea(two), 5.0f);
  EXPECT_FLOAT_EQ(OutlineArea(Square(100, 200, 7)), 49.0f);
}

TEST(ExtractionGeometry, CentreOfATriangleFarFromTheOrigin) {
  Outline t;
  t.points[0] = {1000, 500};
  t.points[1] = {1006, 500};
  t.points[2] = {1000, 509};
  t.count = 3;
  const OutlinePoint c = OutlineCentre(t);
  EXPECT_NEAR(c.x, 1002, 1e-3);
  EXPECT_NEAR(c.y, 503, 1e-3);
}

TEST(ExtractionGeometry, OutcodeAgainstTheShrunkArea) {
  const AreaRect area{40, 40, 160, 100};
  struct Case {
    OutlinePoint p;
    int code;
  };
  const Case cases[] = {
      {{100, 70}, 16}, {{40, 40}, 16},  {{30, 70}, 4}, {{170, 70}, 8},
      {{100, 30}, 1},  {{100, 110}, 2}, {{30, 30}, 5}, {{170, 110}, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(Outcode(c.p, area), c.code) << c.p.x << "," << c.p.y;
}

TEST(ExtractionGeometry, BandAgainstARectangle) {
  const AreaRect r{100, 100, 110, 110};
  struct Case {
    int axis;
    AxisLine left, right;
    bool meets;
  };
  const Case cases[] = {
      {kScanX, {95, 0}, {102, 0}, true},    // overlaps its left side
      {kScanX, {111, 0}, {120, 0}, false},  // wholly to the right
      {kScanX, {80, 0}, {90, 0}, false},    // wholly to the left
      {kScanX, {0, 1}, {5, 1}, true},       // a diagonal band through its corner
      {kScanX, {-20, 1}, {-15, 1}, false},  // a diagonal band that passes beside it
      {kScanY, {104, 0}, {106, 0}, true},   // a Y band through its middle
      {kScanY, {111, 0.01f}, {115, 0.01f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BandMeetsRect(c.axis, c.left, c.right, r), c.meets)
        << c.axis << " " << c.left.start << " " << c.right.start;
  }
}

TEST(ExtractionGeometry, InsideAndGapBetweenOutlines) {
  const Outline a = Square(0, 0, 10);
  EXPECT_TRUE(InsideOutline(a, {5, 5}));
  EXPECT_TRUE(InsideOutline(a, {10, 5}));
  EXPECT_FALSE(InsideOutline(a, {10.5f, 5}));
  EXPECT_FLOAT_EQ(OutlineGap2(a, Square(13, 0, 10)), 9.0f);
  EXPECT_FLOAT_EQ(OutlineGap2(a, Square(13, 14, 10)), 9.0f + 16.0f);
  EXPECT_EQ(OutlineGap2(a, Square(5, 5, 10)), 0.0f);
  // Crossing like a plus sign: no corner of either lies inside the other.
  EXPECT_EQ(OutlineGap2(RectOutline({0, 4, 10, 6}), RectOutline({4, 0, 6, 10})), 0.0f);
}

}  // namespace
}  // namespace ostrel
