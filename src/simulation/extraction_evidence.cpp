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

namespace {

// Radii looked at between the smallest and the largest that the shadows allow.
constexpr int kRadiusSlices = 2;
constexpr int kMostIgnoredFans = 2;

// The touch's edges in one fan: its near edge between `low` (lit) and `firstShaded`, its far
// edge between `lastShaded` and `high` (lit). A side without a lit line of its own carries no
// bound.
struct EdgeBounds {
  int axis = kScanX;
  AxisLine low, firstShaded, lastShaded, high;
  bool hasLow = false;
  bool hasHigh = false;
  bool shaded = false;  // false: the touch sits between two lit beams
  bool ignored = false;
};

AxisLine Shifted(const AxisLine& l, float by) {
  return {l.start + by, l.slope};
}

// Cuts `region` to where a touch of radius r fits every fan's bounds.
bool FitRadius(Outline& region, std::span<const EdgeBounds> bounds, float r) {
  for (const EdgeBounds& b : bounds) {
    if (b.ignored) continue;
    if (b.hasLow && CutOutline(region, b.axis, Shifted(b.low, r), true) == Cut::kRefused) {
      return false;
    }
    if (b.hasHigh && CutOutline(region, b.axis, Shifted(b.high, -r), false) == Cut::kRefused) {
      return false;
    }
    if (!b.shaded) continue;
    if (CutBand(region, b.axis, Shifted(b.lastShaded, -r), Shifted(b.firstShaded, r)) ==
        Cut::kRefused) {
      return false;
    }
  }
  return true;
}

// Without a radius: the centre lies halfway between the near edge's and the far edge's
// bounds.
bool FitHalfway(Outline& region, std::span<const EdgeBounds> bounds) {
  for (const EdgeBounds& b : bounds) {
    if (!b.shaded || b.ignored) continue;
    if (b.hasLow) {
      const AxisLine mid{(b.low.start + b.lastShaded.start) / 2,
                         (b.low.slope + b.lastShaded.slope) / 2};
      if (CutOutline(region, b.axis, mid, true) == Cut::kRefused) return false;
    }
    if (b.hasHigh) {
      const AxisLine mid{(b.firstShaded.start + b.high.start) / 2,
                         (b.firstShaded.slope + b.high.slope) / 2};
      if (CutOutline(region, b.axis, mid, false) == Cut::kRefused) return false;
    }
  }
  return true;
}

}  // namespace

CentreFit ShadowEvidence::TouchCentre(const Outline& outline, OutlinePoint near) const {
  CentreFit result;
  result.centre = OutlineCentre(outline);
  const AreaRect extent = OutlineBounds(outline);
  const auto beams = model_.Beams();
  std::array<EdgeBounds, kMaxCentreFans> bounds;
  int n = 0;
  for (int d = 0; d < kFanDirections && n < kMaxCentreFans; ++d) {
    const int axis = FanAxis(d);
    const float at = Across(axis, near);
    const float along = Along(axis, near);
    // A run wider than the outline shades another touch as well: its beams say nothing
    // about this one's edges.
    const float widest = axis == kScanX ? extent.right - extent.left : extent.bottom - extent.top;
    const FanIndex::Range range = fans_.Near(d, at, at);
    for (int k = range.first; k < range.end && n < kMaxCentreFans; ++k) {
      const auto fanBeams = model_.FanBeams(d, k);
      if (fanBeams.size() < 2) continue;
      EdgeBounds b;
      b.axis = axis;
      bool have = false;
      const int first = segments_.FanFirst(d, k);
      const int end = first + segments_.FanSegments(d, k);
      for (int i = first; i < end; ++i) {
        if (!segments_.Contains(i, near)) continue;
        const ShadowSegment& s = segments_.At(i);
        b.firstShaded = LineOf(beams[fanBeams[s.firstBeam]]);
        b.lastShaded = LineOf(beams[fanBeams[s.firstBeam + s.beams - 1]]);
        if (b.lastShaded.At(along) - b.firstShaded.At(along) > widest) break;
        b.low = s.left;
        b.high = s.right;
        b.hasLow = s.LeftKind() == kBoundaryOwnFan;
        b.hasHigh = s.RightKind() == kBoundaryOwnFan;
        b.shaded = true;
        have = true;
        break;
      }
      if (!have) {
        // Between two lit beams of this fan.
        for (std::size_t j = 1; j < fanBeams.size() && !have; ++j) {
          const AxisLine lo = LineOf(beams[fanBeams[j - 1]]);
          const AxisLine hi = LineOf(beams[fanBeams[j]]);
          if (lo.At(along) > at || hi.At(along) < at) continue;
          if (blocked_.Blocked(fanBeams[j - 1]) || blocked_.Blocked(fanBeams[j])) break;
          b.low = lo;
          b.high = hi;
          b.hasLow = b.hasHigh = true;
          have = true;
        }
      }
      if (have) bounds[n++] = b;
    }
  }
  if (n == 0) return result;
  const std::span<const EdgeBounds> all(bounds.data(), static_cast<std::size_t>(n));

  // The radii the shadows allow: at least half the widest shaded run, at most half the
  // narrowest gap between lit lines. A fan whose bounds leave no radius for the others is
  // most likely shaded by another touch as well; up to two such are left out.
  float smallest = 0.0f;
  float largest = std::numeric_limits<float>::max();
  for (int round = 0;; ++round) {
    smallest = 0.0f;
    largest = std::numeric_limits<float>::max();
    float nextSmallest = 0.0f;
    float nextLargest = std::numeric_limits<float>::max();
    int widest = -1;
    int narrowest = -1;
    for (int i = 0; i < n; ++i) {
      const EdgeBounds& b = bounds[i];
      if (b.ignored) continue;
      const float along = Along(b.axis, near);
      if (b.shaded) {
        const float lo = (b.lastShaded.At(along) - b.firstShaded.At(along)) / 2;
        if (lo > smallest) {
          nextSmallest = smallest;
          smallest = lo;
          widest = i;
        } else {
          nextSmallest = std::max(nextSmallest, lo);
        }
      }
      if (b.hasLow && b.hasHigh) {
        const float hi = (b.high.At(along) - b.low.At(along)) / 2;
        if (hi < largest) {
          nextLargest = largest;
          largest = hi;
          narrowest = i;
        } else {
          nextLargest = std::min(nextLargest, hi);
        }
      }
    }
    if (largest >= smallest || round == kMostIgnoredFans) break;
    // Leave out the fan whose removal leaves the wider choice of radii.
    if (widest >= 0 && (narrowest < 0 || largest - nextSmallest >= nextLargest - smallest)) {
      bounds[widest].ignored = true;
    } else if (narrowest >= 0) {
      bounds[narrowest].ignored = true;
    } else {
      break;
    }
  }
  result.smallest = smallest;
  if (largest != std::numeric_limits<float>::max() && largest >= smallest) {
    double sx = 0, sy = 0, sw = 0;
    for (int i = 0; i < kRadiusSlices; ++i) {
      const float r = smallest + (largest - smallest) * (static_cast<float>(i) + 0.5f) /
                                     static_cast<float>(kRadiusSlices);
      Outline region = outline;
      if (!FitRadius(region, all, r)) continue;
      const OutlinePoint p = OutlineCentre(region);
      const double w = std::max(OutlineArea(region), 0.01f);
      sx += w * p.x;
      sy += w * p.y;
      sw += w;
    }
    if (sw > 0) {
      result.quality = FitQuality::kRadius;
      result.smallest = smallest;
      result.largest = largest;
      result.centre = {static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
      return result;
    }
  }
  Outline region = outline;
  if (FitHalfway(region, all)) {
    result.quality = FitQuality::kHalfway;
    result.centre = OutlineCentre(region);
  }
  return result;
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

}  // namespace ostrel
