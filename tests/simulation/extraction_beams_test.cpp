#include "simulation/extraction_beams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/scan_scene.h"

namespace ostrel {
namespace {

using testing::Finger;

// What the beams of an axis say at p, from every beam of the axis in turn.
AxisShadow ShadowByEveryBeam(const BeamLookup& lookup, const BlockedBeams& blocked, int axis,
                             OutlinePoint p, float reach) {
  AxisShadow s;
  s.litLow = -reach;
  s.litHigh = reach;
  std::vector<float> shaded;
  for (int b = lookup.FirstBeam(axis); b < lookup.EndBeam(axis); ++b) {
    const float o = lookup.Line(b).At(Along(axis, p)) - Across(axis, p);
    if (std::fabs(o) >= reach) continue;
    if (blocked.Blocked(b)) {
      shaded.push_back(o);
    } else if (o <= 0 && o >= s.litLow) {
      s.litLow = o;
      s.lowLit = true;
    } else if (o > 0 && o <= s.litHigh) {
      s.litHigh = o;
      s.highLit = true;
    }
  }
  for (const float o : shaded) {
    if (!s.anyBlocked || std::fabs(o) < std::fabs(s.nearestBlocked)) s.nearestBlocked = o;
    s.anyBlocked = true;
    if (o <= s.litLow || o >= s.litHigh) continue;
    s.blockedLow = s.blocked == 0 ? o : std::min(s.blockedLow, o);
    s.blockedHigh = s.blocked == 0 ? o : std::max(s.blockedHigh, o);
    ++s.blocked;
  }
  return s;
}

// The look-up searches a stretch of beams sorted at reference lines across the frame; every
// beam that passes within the reach must be in it, wherever the point lies between two
// reference lines, near a lamp where beams crowd, or at the borders.
TEST(BeamLookup, FindsWhatEveryBeamInTurnFinds) {
  BeamModel model;
  ASSERT_TRUE(testing::BuildMeasureModel(model));
  const std::vector<Finger> fingers{{300, 200, 10}, {316, 214, 10}, {900, 600, 16}, {60, 80, 6}};
  BlockedBeams blocked;
  blocked.Prepare(model);
  blocked.Compute(model, testing::RenderLevels(model, fingers));
  BeamLookup lookup;
  lookup.Prepare(model);
  const AreaRect inner = model.InnerArea();
  std::vector<OutlinePoint> points;
  for (const Finger& f : fingers) {
    for (float d = -9; d <= 9; d += 1.5f) points.push_back({f.x + d, f.y - d / 2});
  }
  testing::SceneNoise rng(5);
  for (int i = 0; i < 200; ++i) {
    points.push_back({rng.Uniform(inner.left, inner.right), rng.Uniform(inner.top, inner.bottom)});
  }
  points.push_back({inner.left, inner.top});
  points.push_back({inner.right, inner.bottom});
  int bothLitNarrow = 0;
  for (const OutlinePoint p : points) {
    for (int axis = kScanX; axis <= kScanY; ++axis) {
      for (const float reach : {2.0f, 6.0f, 12.0f}) {
        const AxisShadow want = ShadowByEveryBeam(lookup, blocked, axis, p, reach);
        const AxisShadow got = lookup.ShadowAt(blocked, axis, p, reach);
        SCOPED_TRACE(::testing::Message()
                     << "axis " << axis << " at " << p.x << ", " << p.y << " within " << reach);
        EXPECT_EQ(got.lowLit, want.lowLit);
        EXPECT_EQ(got.highLit, want.highLit);
        EXPECT_EQ(got.litLow, want.litLow);
        EXPECT_EQ(got.litHigh, want.litHigh);
        EXPECT_EQ(got.blocked, want.blocked);
        EXPECT_EQ(got.anyBlocked, want.anyBlocked);
        if (got.blocked > 0 && want.blocked > 0) {
          EXPECT_EQ(got.blockedLow, want.blockedLow);
          EXPECT_EQ(got.blockedHigh, want.blockedHigh);
        }
        std::array<NearBeam, BeamLookup::kMostNear> near;
        const int n = lookup.Near(axis, p, reach, near);
        int within = 0;
        for (int b = lookup.FirstBeam(axis); b < lookup.EndBeam(axis); ++b) {
          if (std::fabs(lookup.Line(b).At(Along(axis, p)) - Across(axis, p)) < reach) ++within;
        }
        EXPECT_EQ(n, std::min(within, BeamLookup::kMostNear));
      }
      // A narrow look that finds lit beams on both sides finds the ones a wide look finds:
      // the sweep relies on it to pass over crossings without room for a finger.
      const AxisShadow narrow = lookup.ShadowAt(blocked, axis, p, 6.0f);
      if (!narrow.lowLit || !narrow.highLit) continue;
      ++bothLitNarrow;
      const AxisShadow wide = lookup.ShadowAt(blocked, axis, p, 12.0f);
      EXPECT_EQ(narrow.litLow, wide.litLow);
      EXPECT_EQ(narrow.litHigh, wide.litHigh);
    }
  }
  EXPECT_GT(bothLitNarrow, 0);
}

}  // namespace
}  // namespace ostrel
