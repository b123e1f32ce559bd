#include "hotkeys/zone_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace ostrel {
namespace {

using Zones = std::map<int, HotKeyZone>;

Zones ByNumber(const std::vector<NumberedZone>& zones) {
  Zones out;
  for (const NumberedZone& z : zones) {
    EXPECT_TRUE(out.emplace(z.number, z.zone).second) << "zone " << z.number << " twice";
  }
  return out;
}

HotKeyZone On(int tlx, int tly, int brx, int bry) {
  return {1, static_cast<std::uint16_t>(tlx), static_cast<std::uint16_t>(tly),
          static_cast<std::uint16_t>(brx), static_cast<std::uint16_t>(bry)};
}

// Columns up and down the screen: left near x = 110, right near x = 1890.
const ZoneSamples kUpright{{100, 1000}, {120, 200}, {1900, 990}, {1880, 210}};
// Columns along the frame's x, for the rotations of 90° and 270°.
const ZoneSamples kAcross{{200, 100}, {1000, 120}, {210, 1000}, {990, 980}};

ZoneLayoutInput Input(const ZoneSamples& s, int rotation, int reverse, int left = 2,
                      int right = 2) {
  ZoneLayoutInput in;
  in.samples = s;
  in.left = left;
  in.right = right;
  in.rotation = rotation;
  in.reverse = reverse;
  in.units = {1, 2000, 1100};
  in.halfGap = 20;
  return in;
}

TEST(ZoneLayout, TheWorkedExample) {
  ZoneLayoutInput in = Input({{100, 1000}, {120, 200}, {}, {}}, 0, 0, 2, 0);
  const std::vector<NumberedZone> zones = ComputeZoneLayout(in);
  ASSERT_EQ(zones.size(), 2u);
  EXPECT_EQ(zones[0], (NumberedZone{0, On(0, 1000, 110, 620)}));
  EXPECT_EQ(zones[1], (NumberedZone{1, On(0, 580, 110, 200)}));
}

TEST(ZoneLayout, EveryOrientation) {
  struct Case {
    int rotation;
    int reverse;
    const ZoneSamples* samples;
    Zones expected;
  };
  const Case cases[] = {
      {0,
       0,
       &kUpright,
       {{0, On(0, 1000, 110, 620)},
        {1, On(0, 580, 110, 200)},
        {2, On(1890, 990, 2000, 620)},
        {3, On(1890, 580, 2000, 210)}}},
      {0,
       1,
       &kUpright,  // mirrored: the columns change sides
       {{2, On(0, 990, 1890, 620)},
        {3, On(0, 580, 1890, 210)},
        {0, On(110, 1000, 2000, 620)},
        {1, On(110, 580, 2000, 200)}}},
      {2,
       0,
       &kUpright,  // upside down: each column numbered from its other end
       {{1, On(0, 210, 1890, 580)},
        {0, On(0, 620, 1890, 990)},
        {3, On(110, 200, 2000, 580)},
        {2, On(110, 620, 2000, 1000)}}},
      {2,
       1,
       &kUpright,
       {{3, On(0, 200, 110, 580)},
        {2, On(0, 620, 110, 1000)},
        {1, On(1890, 210, 2000, 580)},
        {0, On(1890, 620, 2000, 990)}}},
      {1,
       0,
       &kAcross,
       {{0, On(200, 110, 580, 0)},
        {1, On(620, 110, 1000, 0)},
        {2, On(210, 1100, 580, 990)},
        {3, On(620, 1100, 990, 990)}}},
      {1,
       1,
       &kAcross,
       {{0, On(1000, 110, 620, 0)},
        {1, On(580, 110, 200, 0)},
        {2, On(990, 1100, 620, 990)},
        {3, On(580, 1100, 210, 990)}}},
      {3,
       0,
       &kAcross,
       {{0, On(580, 1100, 200, 110)},
        {1, On(1000, 1100, 620, 110)},
        {2, On(580, 990, 210, 0)},
        {3, On(990, 990, 620, 0)}}},
      {3,
       1,
       &kAcross,
       {{0, On(620, 1100, 1000, 110)},
        {1, On(200, 1100, 580, 110)},
        {2, On(620, 990, 990, 0)},
        {3, On(210, 990, 580, 0)}}},
  };
  for (const Case& k : cases) {
    const Zones got = ByNumber(ComputeZoneLayout(Input(*k.samples, k.rotation, k.reverse)));
    EXPECT_EQ(got, k.expected) << "rotation " << k.rotation << " reverse " << k.reverse;
  }
}

// Whichever end of a column has the larger coordinate, neighbouring zones stay 2 M apart and
// the outer edges stay on the touched ends.
TEST(ZoneLayout, TheGapLiesBetweenNeighboursEitherWay) {
  const ZonePoint high{100, 1000};
  const ZonePoint low{120, 200};
  for (const auto& [first, last] : {std::pair{high, low}, std::pair{low, high}}) {
    ZoneLayoutInput in = Input({first, last, {}, {}}, 0, 0, 4, 0);
    std::vector<NumberedZone> zones = ComputeZoneLayout(in);
    ASSERT_EQ(zones.size(), 4u);
    std::vector<std::pair<int, int>> spans;  // along the column, lower edge first
    for (const NumberedZone& z : zones) {
      spans.emplace_back(std::min(z.zone.TopLeftY, z.zone.BottomRightY),
                         std::max(z.zone.TopLeftY, z.zone.BottomRightY));
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans.front().first, 200) << "from y " << first.y;
    EXPECT_EQ(spans.back().second, 1000) << "from y " << first.y;
    for (std::size_t i = 1; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].first - spans[i - 1].second, 2 * in.halfGap)
          << "between zones " << i - 1 << " and " << i << " from y " << first.y;
    }
  }
}

TEST(ZoneLayout, UpsideDownNumbersEachColumnFromItsEnd) {
  const std::vector<NumberedZone> zones = ComputeZoneLayout(Input(kUpright, 2, 0, 3, 3));
  std::vector<int> order;
  for (const NumberedZone& z : zones) order.push_back(z.number);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 5, 4, 3}));
}

TEST(ZoneLayout, LampUnitsOfOlderFirmware) {
  ZoneLayoutInput in = Input({{3, 30}, {4, 5}, {}, {}}, 0, 0, 1, 0);
  in.units = {32, 3840, 2176};
  EXPECT_EQ(ComputeZoneLayout(in), (std::vector<NumberedZone>{{0, On(0, 960, 96, 160)}}));

  // Results wrap to 16 bits: 3000 lamps' worth is 96000 units.
  in.samples.LT = {3, 3000};
  EXPECT_EQ(ComputeZoneLayout(in)[0].zone.TopLeftY, 96000 - 65536);
}

TEST(ZoneLayout, NumbersCoverEveryZoneOnceForAnyCounts) {
  const std::pair<int, int> counts[] = {{0, 0}, {0, 5}, {5, 0}, {3, 7}, {7, 3}, {25, 25}, {1, 49}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    for (int reverse = 0; reverse < 2; ++reverse) {
      for (auto [left, right] : counts) {
        const ZoneSamples& s = rotation % 2 == 1 ? kAcross : kUpright;
        const Zones zones = ByNumber(ComputeZoneLayout(Input(s, rotation, reverse, left, right)));
        ASSERT_EQ(static_cast<int>(zones.size()), left + right);
        if (!zones.empty()) {
          EXPECT_EQ(zones.begin()->first, 0);
          EXPECT_EQ(zones.rbegin()->first, left + right - 1);
        }
      }
    }
  }
}

TEST(ZoneLayout, MirroredColumnsKeepTheirOwnCounts) {
  // Three zones on the left of the screen, one on the right, on a mirrored frame: the left
  // column's samples are now at the frame's far side, and still give three zones 0..2.
  const Zones zones = ByNumber(ComputeZoneLayout(Input(kUpright, 0, 1, 3, 1)));
  ASSERT_EQ(zones.size(), 4u);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(zones.at(n).TopLeftX, 110) << n;  // the right-hand form
  EXPECT_EQ(zones.at(3), On(0, 990, 1890, 210)) << "one zone over the whole right column";
}

// Which column a zone lies on: the coordinate across its column that is neither edge of the
// frame (left near 110, right near 1890 upright; left near 110, right near 990 across).
int CrossOf(const HotKeyZone& z, bool alongX) {
  if (alongX) return z.TopLeftY == 0 || z.TopLeftY == 1100 ? z.BottomRightY : z.TopLeftY;
  return z.TopLeftX == 0 ? z.BottomRightX : z.TopLeftX;
}

// How far a zone's middle lies from a sample along the column.
int FromSample(const HotKeyZone& z, bool alongX, const ZonePoint& p) {
  const int middle = alongX ? (z.TopLeftX + z.BottomRightX) / 2 : (z.TopLeftY + z.BottomRightY) / 2;
  return std::abs(middle - (alongX ? p.x : p.y));
}

// The column touched on the left of the screen gets the left count, the one on the right the
// right count, in every mounting; each column's numbers are one run (the left column's the
// lower one, except upside down) counted from the end touched first (from the other end when
// mirrored at 90° or 270°), as the mountings give them with equal counts.
TEST(ZoneLayout, EachTouchedColumnKeepsItsCountInEveryMounting) {
  const std::pair<int, int> counts[] = {{3, 5}, {5, 3}, {1, 4}, {4, 0}, {0, 2}, {2, 2}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    for (int reverse = 0; reverse < 2; ++reverse) {
      for (auto [left, right] : counts) {
        SCOPED_TRACE("rotation " + std::to_string(rotation) + " reverse " +
                     std::to_string(reverse) + " counts " + std::to_string(left) + "/" +
                     std::to_string(right));
        const bool alongX = rotation % 2 == 1;
        const ZoneSamples& s = alongX ? kAcross : kUpright;
        const int leftCross = 110;
        std::vector<std::pair<int, int>> onLeft, onRight;  // (distance from the top, number)
        for (const NumberedZone& z : ComputeZoneLayout(Input(s, rotation, reverse, left, right))) {
          const bool isLeft = CrossOf(z.zone, alongX) == leftCross;
          const ZonePoint& top = isLeft ? s.LT : s.RT;
          (isLeft ? onLeft : onRight).emplace_back(FromSample(z.zone, alongX, top), z.number);
        }
        ASSERT_EQ(static_cast<int>(onLeft.size()), left);
        ASSERT_EQ(static_cast<int>(onRight.size()), right);
        const bool upsideDown = rotation == 2;
        const bool fromBottom = alongX && reverse == 1;
        const auto expectRun = [fromBottom](std::vector<std::pair<int, int>> column, int first) {
          std::sort(column.begin(), column.end());
          if (fromBottom) std::reverse(column.begin(), column.end());
          for (std::size_t i = 0; i < column.size(); ++i) {
            EXPECT_EQ(column[i].second, first + static_cast<int>(i)) << "zone " << i;
          }
        };
        expectRun(onLeft, upsideDown ? right : 0);
        expectRun(onRight, upsideDown ? 0 : left);
      }
    }
  }
}

TEST(ZoneUnits, BothUnitSystems) {
  DeviceInfo info;
  info.xLampCount = 120;
  info.yLampCount = 68;
  info.lampInfoWord48 = 150;
  info.lampInfoWord50 = 90;
  info.XCornerStart = 10;
  info.XCornerEnd = 12;
  info.YCornerStart = 8;
  info.YCornerEnd = 6;
  info.versionText = "4399";
  EXPECT_EQ(UnitsFor(info), (ZoneUnits{32, 3840, 2176}));
  info.versionText = "4400";
  EXPECT_EQ(UnitsFor(info), (ZoneUnits{1, 5188, 3116}));
  info.lampInfoWord48 = 151;  // 1283.5 mm: the half millimetre is cut
  EXPECT_EQ(UnitsFor(info).G, 5222);
}

TEST(ZoneUnits, HalfGap) {
  struct Case {
    int gapMm, version;
    int halfGap;
  };
  const Case cases[] = {{10, 4410, 20},   {10, 4200, 18},   {0, 4200, 0},
                        {100, 4399, 188}, {100, 4400, 200}, {1, 4000, 1}};
  for (const Case& k : cases) {
    EXPECT_EQ(HalfGap(k.gapMm, k.version), k.halfGap) << k.gapMm << " mm, " << k.version;
  }
}

}  // namespace
}  // namespace ostrel
