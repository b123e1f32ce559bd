/*
 * Tests the beam model built from an X and a Y scan axis. It covers how a ScanAxis is derived from
 * a DeviceInfo, which lamps become emitters, and how each emitter's target list is clamped,
 * shifted and filled. It then checks the beams, fans and slope spread built from those lists, the
 * inner and shrunk areas, and the layouts Build refuses. The helpers build models through
 * BeamModel::Build and read them back by emitter index.
 */
#include "simulation/beam_model.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace ostrel {
namespace {

// Inclusive of `to` when a step lands on it: Range(-20, 20, 2) gives 21 values.
std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int i = from; i <= to; i += step) v.push_back(i);
  return v;
}

// Lamp numbers in emitter-index order. Indices and lamp numbers differ once emitters skip lamps.
std::vector<int> EmitterLamps(const BeamModel& m, int axis) {
  std::vector<int> lamps;
  for (int k = 0; k < m.EmitterCount(axis); ++k) lamps.push_back(m.Emitter(axis, k).lamp);
  return lamps;
}

// The targets of the emitter at `lamp`; fails the test when there is none.
std::vector<int> TargetsOf(const BeamModel& m, int axis, int lamp) {
  // Searches by lamp because the emitter index of a lamp is not its number.
  for (int k = 0; k < m.EmitterCount(axis); ++k) {
    const EmitterList e = m.Emitter(axis, k);
    if (e.lamp == lamp) return {e.targets.begin(), e.targets.end()};
  }
  ADD_FAILURE() << "no emitter at lamp " << lamp;
  return {};
}

// A failed Build records a test failure with its error text, but the model is still returned.
BeamModel Built(const ScanAxis& x, const ScanAxis& y) {
  BeamModel m;
  std::string error;
  EXPECT_TRUE(BeamModel::Build(x, y, m, &error)) << error;
  return m;
}

// Traced numbers: first is the start cut (1), and last is lamps - 1 - end cut (100 - 1 - 2 = 97;
// Y: 60 - 1 - 4 = 55). Emitter count is half the lamps plus 4 minus both cuts (50 + 4 - 3). half
// is the offset count divided by two (3 offsets give 1, 5 give 2).
TEST(ScanAxisOfFrame, TakesEachAxisFromItsOwnFields) {
  DeviceInfo info;
  info.lampInfoWord48 = 100;
  info.lampInfoWord50 = 60;
  info.XCutStart = 1;
  info.XCutEnd = 2;
  info.YCutStart = 3;
  info.YCutEnd = 4;
  info.XCornerStart = 11;
  info.XCornerEnd = 12;
  info.YCornerStart = 13;
  info.YCornerEnd = 14;
  const ScanAxis x = XScanAxis(info, {-2, 0, 2});
  const ScanAxis y = YScanAxis(info, {-4, -2, 0, 2, 4});
  EXPECT_EQ(x.lampCount, 100);
  EXPECT_EQ(x.first, 1);
  EXPECT_EQ(x.last, 97);
  EXPECT_EQ(x.emitterCount, 50 + 4 - 3);
  EXPECT_EQ(x.borderStart, 11);
  EXPECT_EQ(x.borderEnd, 12);
  EXPECT_EQ(x.half, 1);
  EXPECT_EQ(y.lampCount, 60);
  EXPECT_EQ(y.first, 3);
  EXPECT_EQ(y.last, 55);
  EXPECT_EQ(y.emitterCount, 30 + 4 - 7);
  EXPECT_EQ(y.borderStart, 13);
  EXPECT_EQ(y.borderEnd, 14);
  EXPECT_EQ(y.half, 2);
  // An odd lamp count rounds the half up.
  EXPECT_EQ(MakeScanAxis(101, 0, 0, 0, 0, {}).emitterCount, 51 + 4);
}

// With 100 uncut lamps: lamps 0 to 3, the even lamps 4 to 96, then 97 to 99. That is 4 + 47 + 3 =
// 54 emitters, which equals 100 / 2 + 4.
TEST(EmitterPositions, EveryLampNearTheEndsAndEverySecondBetween) {
  const BeamModel m =
      Built(MakeScanAxis(100, 0, 0, 10, 10, Range(-20, 20, 2)), MakeScanAxis(60, 0, 0, 5, 5, {0}));
  std::vector<int> expected{0, 1, 2, 3};
  for (int lamp = 4; lamp <= 96; lamp += 2) expected.push_back(lamp);
  expected.insert(expected.end(), {97, 98, 99});
  ASSERT_EQ(expected.size(), 54u);
  EXPECT_EQ(EmitterLamps(m, kScanX), expected);
  EXPECT_EQ(m.EmitterCount(kScanX), m.Axis(kScanX).emitterCount);
}

// Lamps 0 to 4 are cut, so the first emitter is lamp 5 and the stepping stays on odd lamps.
TEST(EmitterPositions, CutLampsAreNeverEmitters) {
  const BeamModel m = Built(MakeScanAxis(40, 5, 1, 0, 0, {0}), MakeScanAxis(40, 0, 0, 0, 0, {0}));
  // From an odd first lamp every second lamp is odd up to N - 5, then every lamp to L.
  std::vector<int> expected = Range(5, 35, 2);
  expected.insert(expected.end(), {36, 37});
  EXPECT_EQ(EmitterLamps(m, kScanX), expected);
}

// Each case builds an X axis without borders, paired with a 10-lamp Y axis. Traced example for the
// first case: offsets from emitter 10 give 7, 9, 11 and 13. The 7 is dropped because the next
// offset is also at or below F, the 9 is clamped to F = 10, and the result is 10, 11, 13.
TEST(EmitterTargets, ClampingSkippingAndOddShifts) {
  struct Case {
    const char* what;
    int lamps, cutStart, cutEnd;
    std::vector<int> offsets;
    int emitter;
    std::vector<int> targets;
  };
  const Case cases[] = {
      {"below F: clamped to F, dropped when the next offset is also at or below F",
       40,
       10,
       0,
       {-3, -1, 1, 3},
       10,
       {10, 11, 13}},
      {"above L: clamped to L, dropped when the previous offset already reached L",
       60,
       0,
       10,
       {0, 2, 4, 6, 8, 10},
       42,
       {42, 44, 46, 48, 49}},
      {"odd emitter: before the middle one up, after it one down",
       40,
       5,
       0,
       {-4, -2, 0, 2, 4},
       21,
       {18, 20, 21, 22, 24}},
      {"odd emitter: a target on F is not moved off it", 40, 5, 0, {-2, 0, 2}, 7, {5, 7, 8}},
      {"odd emitter: a target on L is not moved off it", 40, 5, 1, {-2, 0, 1}, 37, {36, 37, 38}},
      {"odd emitter near F: shifted and clamped targets",
       40,
       5,
       0,
       {-4, -2, 0, 2, 4},
       5,
       {5, 6, 8}},
      {"gap filling at the start: steps of 1 below lamp 4, then 2",
       40,
       0,
       0,
       {-12, 0, 12},
       0,
       {0, 1, 2, 3, 4, 6, 8, 10, 12}},
      {"gap filling at the end: N - 4, then steps of 1",
       40,
       0,
       0,
       {-12, 0, 12},
       39,
       {28, 36, 37, 38, 39}},
      {"gap filling of an odd emitter near the start",
       40,
       0,
       0,
       {-4, -2, 0, 2, 4},
       3,
       {0, 1, 2, 3, 4, 6}},
      {"no filling in the middle", 40, 0, 0, {-12, 0, 12}, 20, {8, 20, 32}},
  };
  for (const Case& c : cases) {
    const BeamModel m = Built(MakeScanAxis(c.lamps, c.cutStart, c.cutEnd, 0, 0, c.offsets),
                              MakeScanAxis(10, 0, 0, 0, 0, {0}));
    EXPECT_EQ(TargetsOf(m, kScanX, c.emitter), c.targets) << c.what;
  }
}

// The offsets are unsorted and run against their halves. The check only demands that every target
// on both axes lies within first to last.
TEST(EmitterTargets, EveryTargetIsALampOfTheAxis) {
  // Offsets running against their half of the list push odd emitters' targets outwards.
  const BeamModel m = Built(MakeScanAxis(40, 1, 1, 0, 0, {2, 1, 0, -2, -4}),
                            MakeScanAxis(40, 0, 0, 0, 0, {2, 1, 0, -1, -2}));
  for (int axis : {kScanX, kScanY}) {
    const ScanAxis& a = m.Axis(axis);
    for (int k = 0; k < m.EmitterCount(axis); ++k) {
      for (int t : m.Emitter(axis, k).targets) {
        EXPECT_GE(t, a.first);
        EXPECT_LE(t, a.last);
      }
    }
  }
}

// Eight lamps per axis, one offset of +2: every emitter lamp e sends to e + 2, the last two
// to lamp 7. Wide borders keep the slopes small.
BeamModel SmallModel() {
  // Borders of 1000 make each axis (8 - 1) * 8.5 + 2000 = 2059.5 long, which is stored as 2059.
  return Built(MakeScanAxis(8, 0, 0, 1000, 1000, {2}), MakeScanAxis(8, 0, 0, 1000, 1000, {2}));
}

TEST(Beams, GeometryPairsAndNumbering) {
  const BeamModel m = SmallModel();
  EXPECT_EQ(m.Xsize(), 2059);  // 7 * 8.5 + 2000, truncated
  EXPECT_EQ(m.Ysize(), 2059);
  ASSERT_EQ(m.Beams().size(), 14u);
  // Y beams follow all X beams, so the first Y index equals the X beam count of 7.
  EXPECT_EQ(m.FirstYBeam(), 7);

  // X beams start at the target's position, 1000 + 2 * 8.5 = 1017, with a negative slope, and list
  // the target first in the pair. Y beams (below) start at the emitter with a positive slope and
  // list the emitter first.
  const Beam& firstX = m.Beams()[0];  // lamp 0 to lamp 2: starts at the target
  EXPECT_FLOAT_EQ(firstX.start, 1017.0f);
  EXPECT_FLOAT_EQ(firstX.slope, -17.0f / 2059.0f);
  EXPECT_EQ(firstX.pairFirst, 2);
  EXPECT_EQ(firstX.pairSecond, 0);

  // Lamp 7 lies at 1000 + 7 * 8.5 = 1059.5, and one lamp step of 8.5 gives the flatter slope.
  const Beam& lastX = m.Beams()[6];  // lamp 6 to lamp 7
  EXPECT_FLOAT_EQ(lastX.start, 1059.5f);
  EXPECT_FLOAT_EQ(lastX.slope, -8.5f / 2059.0f);
  EXPECT_EQ(lastX.pairFirst, 7);
  EXPECT_EQ(lastX.pairSecond, 6);

  const Beam& firstY = m.Beams()[7];  // lamp 0 to lamp 2: starts at the emitter
  EXPECT_FLOAT_EQ(firstY.start, 1000.0f);
  EXPECT_FLOAT_EQ(firstY.slope, 17.0f / 2059.0f);
  EXPECT_EQ(firstY.pairFirst, 0);
  EXPECT_EQ(firstY.pairSecond, 2);

  EXPECT_FLOAT_EQ(m.MaxSlope(kScanX), 17.0f / 2059.0f);
  EXPECT_FLOAT_EQ(m.MaxSlope(kScanY), 17.0f / 2059.0f);
}

// With offset 1, lamp 6 aims at lamp 7, which is no emitter position. Its beam is counted in
// arriving fan 0. pairSecond is read here as the emitter index.
TEST(Beams, ATargetBetweenEmitterPositionsArrivesAtPositionZero) {
  // Twenty lamps: lamp 7 lies between the emitter positions 6 and 8.
  const BeamModel m = Built(MakeScanAxis(20, 0, 0, 0, 0, {1}), MakeScanAxis(20, 0, 0, 0, 0, {1}));
  const auto fan0 = m.FanBeams(kFanXArriving, 0);
  bool found = false;
  for (std::uint16_t b : fan0) {
    const Beam& beam = m.Beams()[b];
    if (m.Emitter(kScanX, beam.pairSecond).lamp == 6) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(LampFans, FourFamiliesInBeamOrder) {
  const BeamModel m = SmallModel();
  using V = std::vector<int>;
  const auto fan = [&](int d, int k) {
    const auto s = m.FanBeams(d, k);
    return V(s.begin(), s.end());
  };
  // Each direction has one fan per emitter, 8 here.
  for (int d = 0; d < kFanDirections; ++d) EXPECT_EQ(m.FanCount(d), 8) << d;
  // Lamp 7 receives beams 5 (from lamp 5) and 6 (from lamp 6). Lamp 0 is nobody's target, so its
  // arriving fan is empty.
  EXPECT_EQ(fan(kFanXArriving, 7), (V{5, 6}));
  EXPECT_EQ(fan(kFanXArriving, 2), (V{0}));
  EXPECT_EQ(fan(kFanXArriving, 0), V{});
  EXPECT_EQ(fan(kFanXLeaving, 6), (V{6}));
  EXPECT_EQ(fan(kFanXLeaving, 7), V{});
  EXPECT_EQ(fan(kFanYLeaving, 0), (V{7}));
  EXPECT_EQ(fan(kFanYArriving, 7), (V{12, 13}));
  EXPECT_EQ(m.Fan(kFanXArriving, 7).count, 2);
  EXPECT_FLOAT_EQ(m.Fan(kFanXArriving, 7).position, 1059.5f);
  // A fan's position is its lamp's position: 1000 + 3 * 8.5 = 1025.5.
  EXPECT_FLOAT_EQ(m.Fan(kFanYLeaving, 3).position, 1025.5f);
}

TEST(SlopeSpread, MeanAroundTheFlattestBeamOfEveryFanWithBeams) {
  const BeamModel m = SmallModel();
  // In units of 1/2059: fans with one beam add 20 times its |slope| (17, or 8.5 for the
  // beam 6 -> 7). The arriving fan 7 holds 17 then 8.5: the flattest is its second beam,
  // so it adds 8.5 twice for m = 0 and 17 + 8.5 for m = 1 .. 9.
  const double leaving = 6 * 20 * 17 + 20 * 8.5;             // fans 0..6
  const double arriving = 5 * 20 * 17 + 2 * 8.5 + 9 * 25.5;  // fans 2..6, then fan 7
  const double sum = 2 * (leaving + arriving) / 2059.0;
  // Per axis, 7 leaving fans (0 to 6) and 6 arriving fans (2 to 7) hold beams. The Y axis mirrors
  // X, hence the factor 2.
  const int fansWithBeams = 2 * (7 + 6);
  // The mean divides by 20 terms for each fan with beams, matching the m = 0 to 9 pairs summed
  // above.
  EXPECT_NEAR(m.SlopeSpread(), sum / (20.0 * fansWithBeams), 1e-7);
}

TEST(SlopeSpread, CappedAndZeroWithoutSlant) {
  // Without borders the slopes are steep, and the spread stops at the cap of 0.08.
  const BeamModel steep = Built(MakeScanAxis(8, 0, 0, 0, 0, {2}), MakeScanAxis(8, 0, 0, 0, 0, {2}));
  EXPECT_FLOAT_EQ(steep.SlopeSpread(), 0.08f);
  // Offset 0 sends every beam straight across, so both the spread and the largest slope are zero.
  const BeamModel straight =
      Built(MakeScanAxis(30, 0, 0, 5, 5, {0}), MakeScanAxis(30, 0, 0, 5, 5, {0}));
  EXPECT_FLOAT_EQ(straight.SlopeSpread(), 0.0f);
  EXPECT_FLOAT_EQ(straight.MaxSlope(kScanX), 0.0f);
}

TEST(BeamModelAreas, InnerAndShrunk) {
  // Xsize is 99 * 8.5 + 10 + 20 = 871.5, stored as 871. The inner area lies inside the borders: 10
  // to 871 - 20 = 851, and 30 to 571 - 40 = 531. The shrunk area moves every side in by another
  // 30. Y lamp 2 sits at 30 + 2 * 8.5 = 47.
  const BeamModel m =
      Built(MakeScanAxis(100, 0, 0, 10, 20, {0}), MakeScanAxis(60, 0, 0, 30, 40, {0}));
  EXPECT_EQ(m.Xsize(), 871);  // 99 * 8.5 + 30 = 871.5
  EXPECT_EQ(m.Ysize(), 571);  // 59 * 8.5 + 70 = 571.5
  const AreaRect inner = m.InnerArea();
  EXPECT_FLOAT_EQ(inner.left, 10);
  EXPECT_FLOAT_EQ(inner.right, 851);
  EXPECT_FLOAT_EQ(inner.top, 30);
  EXPECT_FLOAT_EQ(inner.bottom, 531);
  const AreaRect shrunk = m.ShrunkArea();
  EXPECT_FLOAT_EQ(shrunk.left, 40);
  EXPECT_FLOAT_EQ(shrunk.right, 821);
  EXPECT_FLOAT_EQ(shrunk.top, 60);
  EXPECT_FLOAT_EQ(shrunk.bottom, 501);
  EXPECT_FLOAT_EQ(m.LampPosition(kScanY, 2), 47.0f);
}

TEST(BeamModelRefusal, LayoutsThatCannotBeModelled) {
  const ScanAxis plain = MakeScanAxis(60, 0, 0, 10, 10, {-2, 0, 2});
  struct Case {
    const char* what;
    ScanAxis x;
    const char* says;
  };
  const Case cases[] = {
      {"lists beyond the 7000-word store", MakeScanAxis(300, 0, 0, 10, 10, Range(-57, 57, 2)),
       "more than the 7000 words"},
      {"cuts leave no lamp", MakeScanAxis(20, 10, 10, 0, 0, {0}), "no lamps left"},
      {"fewer lamps than emitter positions", MakeScanAxis(7, 0, 0, 0, 0, {0}),
       "fewer lamps than emitter positions"},
      {"a frame without size", MakeScanAxis(2, 0, 0, -5, -5, {0}), "no size"},
      // Odd offsets end every middle beam between emitter positions: all arrive at fan 0.
      {"a fan of more than 255 beams", MakeScanAxis(200, 0, 0, 0, 0, {1, 3, 5, 7}),
       "fan 0 of direction 0"},
  };
  // Each case starts from a good model, so the test can check that a refused Build empties it. The
  // error must name the cause and contain DescribeLayout of both axes.
  for (const Case& c : cases) {
    BeamModel m = Built(plain, plain);
    std::string error;
    EXPECT_FALSE(BeamModel::Build(c.x, plain, m, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(DescribeLayout(c.x, plain)), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(m.Empty()) << c.what;
  }
}

TEST(BeamModelRefusal, AnOverfullFanNamesTheOffsetsAimingBetweenEmitterPositions) {
  // In the middle of an axis only the even lamps are emitter positions. The offsets are listed
  // in their own order, so an even one blamed would show among the odd ones.
  const ScanAxis plain = MakeScanAxis(200, 0, 0, 10, 10, {-2, 0, 2});
  struct Case {
    ScanAxis x;
    ScanAxis y;
    const char* says;
  };
  const Case cases[] = {
      {MakeScanAxis(200, 0, 0, 10, 10, {-2, 1, 0, 3, 2, 5}), plain,
       "X scan offsets 1, 3, 5 aim beams at lamps that are no emitter positions (fan 0 of "
       "direction "},
      {plain, MakeScanAxis(200, 0, 0, 10, 10, {-3, -2, -1, 0, 2, 7}),
       "Y scan offsets -3, -1, 7 aim beams at lamps that are no emitter positions (fan 0 of "
       "direction "},
      {MakeScanAxis(200, 0, 0, 10, 10, {-6, -4, -2, 0, 1, 3, 5, 7, 9, 11, 13}), plain,
       "X scan offsets 1, 3, 5, 7, 9, 11, ... aim beams"},
  };
  // After six offsets the list is cut off with "..." (third case). Every message also states the
  // fan's beam count against the limit of 255.
  for (const Case& c : cases) {
    BeamModel m;
    std::string error;
    EXPECT_FALSE(BeamModel::Build(c.x, c.y, m, &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("beams, at most 255)"), std::string::npos) << error;
  }
}

TEST(BeamModelStore, ListsShareOneStore) {
  const BeamModel m = Built(MakeScanAxis(100, 0, 0, 10, 10, Range(-20, 20, 2)),
                            MakeScanAxis(60, 0, 0, 10, 10, Range(-20, 20, 2)));
  // Each emitter list takes two words plus one per target, and each target is one beam.
  std::size_t words = 0;
  std::size_t beams = 0;
  for (int axis : {kScanX, kScanY}) {
    for (int k = 0; k < m.EmitterCount(axis); ++k) {
      words += 2 + m.Emitter(axis, k).targets.size();
      beams += m.Emitter(axis, k).targets.size();
    }
  }
  EXPECT_EQ(m.StoreWords(), words);
  EXPECT_EQ(m.Beams().size(), beams);
  // No offsets: every emitter has an empty list and there is no beam to block.
  const BeamModel none = Built(MakeScanAxis(20, 0, 0, 0, 0, {}), MakeScanAxis(20, 0, 0, 0, 0, {}));
  EXPECT_TRUE(none.Beams().empty());
  // 20 lamps give 20 / 2 + 4 = 14 emitters per axis, at two words each.
  EXPECT_EQ(none.StoreWords(), 2u * (14 + 14));
  EXPECT_FLOAT_EQ(none.SlopeSpread(), 0.0f);
}

}  // namespace
}  // namespace ostrel
