#include "simulation/extraction_evidence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace ostrel {

int PointView::BlindDirections() const {
  int blind = 0;
  for (int d = 0; d < kFanDirections; ++d) {
    if (shadow[d] == 0 && (lit[d] > 0 || between[d] > 0)) ++blind;
  }
  return blind;
}

Cut ShadowEvidence::CutByBand(Outline& outline, int segment) const {
  const int axis = FanAxis(segments_.DirectionOf(segment));
  const ShadowSegment& s = segments_.At(segment);
  return CutBand(outline, axis, s.left, s.right);
}

void ShadowEvidence::CutAt(Outline& outline, OutlinePoint anchor, CutCounts& used,
                           bool countChangesOnly) const {
  for (int d = 0; d < kFanDirections; ++d) {
    const int axis = FanAxis(d);
    const float at = Across(axis, anchor);
    const FanIndex::Range range = fans_.Near(d, at, at);
    for (int k = range.first; k < range.end; ++k) {
      const int first = segments_.FanFirst(d, k);
      const int end = first + segments_.FanSegments(d, k);
      for (int i = first; i < end; ++i) {
        if (!segments_.Contains(i, anchor)) continue;
        const Cut cut = CutByBand(outline, i);
        if (cut == Cut::kCut || (cut == Cut::kNothing && !countChangesOnly)) ++used[axis];
        break;
      }
    }
  }
}

void ShadowEvidence::CutBySingles(Outline& outline, CutCounts& used) const {
  for (int d = 0; d < kFanDirections; ++d) {
    const int axis = FanAxis(d);
    AreaRect bounds = OutlineBounds(outline);
    const FanIndex::Range range = fans_.Near(d, bounds);
    for (int k = range.first; k < range.end; ++k) {
      const int first = segments_.FanFirst(d, k);
      const int end = first + segments_.FanSegments(d, k);
      int single = -1;
      for (int i = first; i < end; ++i) {
        if (!segments_.MeetsRect(i, bounds)) continue;
        if (single >= 0) {
          single = -2;
          break;
        }
        single = i;
      }
      if (single < 0) continue;
      if (CutByBand(outline, single) == Cut::kCut) {
        ++used[axis];
        bounds = OutlineBounds(outline);
      }
    }
  }
}

void ShadowEvidence::CutDown(Outline& outline, OutlinePoint anchor, CutCounts& used) const {
  CutAt(outline, anchor, used, false);
  CutAt(outline, OutlineCentre(outline), used, true);
}

PointView ShadowEvidence::View(OutlinePoint p, float reach, int litLimit) const {
  PointView v;
  int lit = 0;
  for (int d = 0; d < kFanDirections; ++d) {
    const float at = Across(FanAxis(d), p);
    const FanIndex::Range range = fans_.Near(d, at, at);
    for (int k = range.first; k < range.end; ++k) {
      switch (fans_.Look(model_, blocked_, d, k, p, reach)) {
        case FanView::kOutside:
          break;
        case FanView::kShadow:
          ++v.shadow[d];
          break;
        case FanView::kLit:
          ++v.lit[d];
          if (++lit > litLimit) return v;
          break;
        case FanView::kBetween:
          ++v.between[d];
          break;
      }
    }
  }
  return v;
}

bool ShadowEvidence::Explained(const Disc& disc, float core, std::span<const Disc> others) const {
  const auto beams = model_.Beams();
  const float reach = std::max(disc.radius - core, 0.5f);
  // Every beam leaves exactly one lamp: the leaving fans visit each once.
  for (const int d : {static_cast<int>(kFanXLeaving), static_cast<int>(kFanYLeaving)}) {
    const int axis = FanAxis(d);
    const float at = Across(axis, disc.centre);
    const float along = Along(axis, disc.centre);
    const FanIndex::Range range = fans_.Near(d, at - reach, at + reach);
    for (int k = range.first; k < range.end; ++k) {
      for (const std::uint16_t b : model_.FanBeams(d, k)) {
        if (!blocked_.Blocked(b)) continue;
        const AxisLine line = LineOf(beams[b]);
        if (std::fabs(line.At(along) - at) >= reach) continue;
        bool elsewhere = false;
        for (const Disc& o : others) {
          if (std::fabs(line.At(Along(axis, o.centre)) - Across(axis, o.centre)) < o.radius) {
            elsewhere = true;
            break;
          }
        }
        if (!elsewhere) return false;
      }
    }
  }
  return true;
}

namespace {

// How far around a point the beams are looked at when settling it into its shadow: wider than
// a thick finger's shadow.
constexpr float kSettleReachMm = 12.0f;
constexpr int kSettleRounds = 1;
// Lit beams closer together than twice this leave no room for a finger between them.
constexpr float kSettleLeastHalfGapMm = 2.0f;

}  // namespace

namespace {

// Where the middle of a touch of radius r lies by one axis's shadow: at least r from the lit
// beams on either side, at most r from the outermost blocked ones. The middle of that
// interval, or of the lit gap when r does not fit.
float MiddleFor(const AxisShadow& s, float r) {
  float lo = s.blockedHigh - r;
  float hi = s.blockedLow + r;
  if (s.lowLit) lo = std::max(lo, s.litLow + r);
  if (s.highLit) hi = std::min(hi, s.litHigh - r);
  return lo <= hi ? (lo + hi) / 2 : s.Middle();
}

}  // namespace

bool ShadowEvidence::Settle(OutlinePoint& p, SettledTouch* touch) const {
  SettledTouch t;
  for (int round = 0; round < kSettleRounds; ++round) {
    AxisShadow x = beams_.ShadowAt(blocked_, kScanX, p, kSettleReachMm);
    AxisShadow y = beams_.ShadowAt(blocked_, kScanY, p, kSettleReachMm);
    // A point on the edge of a shadow may have a lit beam between it and the shadow: it
    // steps onto the nearest blocked beam first.
    if (x.blocked == 0 && x.anyBlocked) {
      p.x += x.nearestBlocked;
      x = beams_.ShadowAt(blocked_, kScanX, p, kSettleReachMm);
    }
    if (y.blocked == 0 && y.anyBlocked) {
      p.y += y.nearestBlocked;
      y = beams_.ShadowAt(blocked_, kScanY, p, kSettleReachMm);
    }
    if (x.blocked == 0 || y.blocked == 0) return false;
    // No finger fits between lit beams this close.
    if ((x.lowLit && x.highLit && x.HalfGap() < kSettleLeastHalfGapMm) ||
        (y.lowLit && y.highLit && y.HalfGap() < kSettleLeastHalfGapMm)) {
      return false;
    }
    // One radius for both axes: at least half of either blocked run, at most half of either
    // lit gap. Where the beams of one axis lie far apart the other one's tighter bounds place
    // the touch.
    const float least = std::max(x.blockedHigh - x.blockedLow, y.blockedHigh - y.blockedLow) / 2;
    float most = kSettleReachMm;
    if (x.lowLit && x.highLit) most = std::min(most, x.HalfGap());
    if (y.lowLit && y.highLit) most = std::min(most, y.HalfGap());
    float mx = 0, my = 0;
    if (least <= most) {
      t.radius = (least + most) / 2;
      mx = MiddleFor(x, t.radius);
      my = MiddleFor(y, t.radius);
    } else {
      t.radius = std::min(least, kSettleReachMm);
      mx = x.Middle();
      my = y.Middle();
    }
    p.x += mx;
    p.y += my;
    // The nearest lit beams of each axis are those beside its run, seen from where p is now.
    t.clearance = kSettleReachMm;
    const auto clear = [&](const AxisShadow& s, float moved) {
      if (s.lowLit) t.clearance = std::min(t.clearance, std::fabs(s.litLow - moved));
      if (s.highLit) t.clearance = std::min(t.clearance, std::fabs(s.litHigh - moved));
    };
    clear(x, mx);
    clear(y, my);
  }
  if (touch != nullptr) *touch = t;
  return true;
}

int ShadowEvidence::Support(const Disc& disc, std::span<std::uint16_t> out) const {
  std::array<NearBeam, BeamLookup::kMostNear> near;
  std::size_t n = 0;
  for (int axis = kScanX; axis <= kScanY && n < out.size(); ++axis) {
    const int found = beams_.Near(axis, disc.centre, disc.radius, near);
    for (int i = 0; i < found && n < out.size(); ++i) {
      if (blocked_.Blocked(near[i].beam)) out[n++] = near[i].beam;
    }
  }
  return static_cast<int>(n);
}

}  // namespace ostrel
