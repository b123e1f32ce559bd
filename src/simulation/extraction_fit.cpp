// Fitting a touch's middle to the beams around it: every beam of either axis that passes
// near the touch, lit or blocked, whatever its fan.
#include <algorithm>
#include <cmath>
#include <limits>

#include "simulation/extraction_evidence.h"

namespace ostrel {

namespace {

// Beams looked at around a touch: wider than a thick finger's shadow.
constexpr float kFitReachMm = 14.0f;
// Radii looked at between the smallest and the largest that the shadows allow.
constexpr int kRadiusSlices = 2;
// A lit beam further out than this beyond the nearest one on its side bounds nothing the
// nearer one does not: the beams of an axis lean by a few degrees at most.
constexpr float kFarLitMm = 3.0f;
// A run whose blocked beams come closer than this to needing more than the other axis's
// widest radius is taken for two touches' shadows.
constexpr float kTightMm = 0.5f;
// Blocked beams of a run that no other touch shades, needed to leave the shared ones out.
constexpr int kLeastOwnInRun = 2;

struct FitBeam {
  AxisLine line;
  float offset = 0;
  bool blocked = false;
  bool shared = false;  // blocked and through another touch
};

// One axis around the touch: its beams and the shadow run the touch lies in.
struct AxisFit {
  std::array<FitBeam, BeamLookup::kMostNear> beams;
  int count = 0;
  bool lowLit = false;
  bool highLit = false;
  float litLow = 0;  // offsets of the lit beams on either side of the run
  float litHigh = 0;
  int blocked = 0;  // blocked beams in the run
  float blockedLow = 0;
  float blockedHigh = 0;
  // Shared beams are left out of the run's blocked ones.
  bool leaveShared = false;
  // The run holds another touch's shadow as well: only its edge on the touch's side counts.
  bool merged = false;
  bool lowEdge = false;  // of a merged run, the edge the touch sits at

  float Least() const { return blocked > 0 ? (blockedHigh - blockedLow) / 2 : 0.0f; }
  float Most() const {
    return lowLit && highLit ? (litHigh - litLow) / 2 : std::numeric_limits<float>::max();
  }
  bool InRun(float o) const { return o > litLow && o < litHigh; }
};

// The lit-free stretch around offset `at` and its blocked beams.
void FindRun(AxisFit& a, float at, float reach) {
  a.lowLit = a.highLit = false;
  a.litLow = -reach;
  a.litHigh = reach;
  for (int i = 0; i < a.count; ++i) {
    const FitBeam& b = a.beams[i];
    if (b.blocked) continue;
    if (b.offset <= at) {
      if (b.offset >= a.litLow) a.litLow = b.offset, a.lowLit = true;
    } else if (b.offset <= a.litHigh) {
      a.litHigh = b.offset;
      a.highLit = true;
    }
  }
  a.blocked = 0;
  for (int i = 0; i < a.count; ++i) {
    const FitBeam& b = a.beams[i];
    if (!b.blocked || !a.InRun(b.offset) || (b.shared && a.leaveShared)) continue;
    a.blockedLow = a.blocked == 0 ? b.offset : std::min(a.blockedLow, b.offset);
    a.blockedHigh = a.blocked == 0 ? b.offset : std::max(a.blockedHigh, b.offset);
    ++a.blocked;
  }
}

AxisLine Shifted(const AxisLine& l, float by) {
  return {l.start + by, l.slope};
}

// Cuts `region` to where a touch of radius r fits one axis's beams.
bool FitAxis(Outline& region, const AxisFit& a, int axis, float r) {
  // A merged run: the touch sits at the edge on its side, and shades the run's beams within
  // its width of that edge.
  float from = a.litLow;
  float to = a.litHigh;
  if (a.merged) {
    if (a.lowEdge) {
      to = a.litLow + 2 * r;
    } else {
      from = a.litHigh - 2 * r;
    }
  }
  // Every lit beam passes at least r from the middle; those beside the run bind.
  for (int i = 0; i < a.count; ++i) {
    const FitBeam& b = a.beams[i];
    if (b.blocked) continue;
    if (b.offset <= a.litLow) {
      if (b.offset < a.litLow - kFarLitMm) continue;
      if (CutOutline(region, axis, Shifted(b.line, r), true) == Cut::kRefused) return false;
    } else if (b.offset >= a.litHigh) {
      if (b.offset > a.litHigh + kFarLitMm) continue;
      if (CutOutline(region, axis, Shifted(b.line, -r), false) == Cut::kRefused) return false;
    }
  }
  // Every counted blocked beam passes within r of the middle; the outermost ones on each side
  // bind (and those that lean differently a little way from them).
  const auto counted = [&](const FitBeam& b) {
    return b.blocked && a.InRun(b.offset) && b.offset >= from && b.offset <= to &&
           !(b.shared && a.leaveShared);
  };
  bool any = false;
  float lowest = 0;
  float highest = 0;
  for (int i = 0; i < a.count; ++i) {
    const FitBeam& b = a.beams[i];
    if (!counted(b)) continue;
    lowest = any ? std::min(lowest, b.offset) : b.offset;
    highest = any ? std::max(highest, b.offset) : b.offset;
    any = true;
  }
  for (int i = 0; i < a.count && any; ++i) {
    const FitBeam& b = a.beams[i];
    if (!counted(b)) continue;
    if (b.offset <= lowest + kFarLitMm &&
        CutOutline(region, axis, Shifted(b.line, r), false) == Cut::kRefused) {
      return false;
    }
    if (b.offset >= highest - kFarLitMm &&
        CutOutline(region, axis, Shifted(b.line, -r), true) == Cut::kRefused) {
      return false;
    }
  }
  return true;
}

}  // namespace

CentreFit ShadowEvidence::TouchCentre(const Outline& outline, OutlinePoint near,
                                      std::span<const Disc> others) const {
  CentreFit result;
  result.centre = OutlineCentre(outline);
  std::array<AxisFit, 2> axes;
  std::array<NearBeam, BeamLookup::kMostNear> found;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    AxisFit& a = axes[axis];
    const int n = beams_.Near(axis, near, kFitReachMm, found);
    for (int i = 0; i < n; ++i) {
      FitBeam b{beams_.Line(found[i].beam), found[i].offset, blocked_.Blocked(found[i].beam)};
      b.shared = b.blocked && std::any_of(others.begin(), others.end(),
                                          [&](const Disc& o) { return o.Crosses(axis, b.line); });
      a.beams[a.count++] = b;
    }
    FindRun(a, 0.0f, kFitReachMm);
    if (a.blocked == 0) {
      // The point lies in a lit gap of this axis: the shadow nearest to it is the touch's.
      float nearest = std::numeric_limits<float>::max();
      for (int i = 0; i < a.count; ++i) {
        if (a.beams[i].blocked && std::fabs(a.beams[i].offset) < std::fabs(nearest)) {
          nearest = a.beams[i].offset;
        }
      }
      if (nearest != std::numeric_limits<float>::max()) FindRun(a, nearest, kFitReachMm);
    }
    // A blocked beam through another touch may be that one's alone and then bounds nothing
    // here, as long as beams of this touch's own are left to place it; a run that another
    // touch shades all over (two touches on one line of beams) keeps them all.
    int own = 0;
    for (int i = 0; i < a.count; ++i) {
      const FitBeam& b = a.beams[i];
      if (b.blocked && !b.shared && a.InRun(b.offset)) ++own;
    }
    if (own >= kLeastOwnInRun && own < a.blocked) {
      a.leaveShared = true;
      const float at = (a.litLow + a.litHigh) / 2;
      const bool lowLit = a.lowLit, highLit = a.highLit;
      const float litLow = a.litLow, litHigh = a.litHigh;
      FindRun(a, at, kFitReachMm);
      a.lowLit = lowLit, a.highLit = highLit, a.litLow = litLow, a.litHigh = litHigh;
    }
  }
  AxisFit& x = axes[kScanX];
  AxisFit& y = axes[kScanY];
  if (x.blocked == 0 && y.blocked == 0) return result;
  float least = std::max(x.Least(), y.Least());
  float most = std::min(x.Most(), y.Most());
  // A run that leaves no room between its blocked beams and the other axis's lit ones (or
  // more than none) holds another touch's shadow as well: the radius then comes from the
  // other axis, and the touch sits at the edge of the wide run nearer to the point.
  AxisFit& wide = x.Least() >= y.Least() ? x : y;
  const AxisFit& other = &wide == &x ? y : x;
  const float otherMost = std::min(other.Most(), kFitReachMm);
  if (other.blocked > 0 && (wide.lowLit || wide.highLit) && wide.Least() > otherMost - kTightMm &&
      other.Least() <= std::min(otherMost, wide.Most())) {
    wide.merged = true;
    least = other.Least();
    most = std::min(other.Most(), wide.Most());
    const float r = (least + std::min(most, kFitReachMm)) / 2;
    if (wide.lowLit != wide.highLit) {
      wide.lowEdge = wide.lowLit;
    } else {
      wide.lowEdge = std::fabs(wide.litLow + r) <= std::fabs(wide.litHigh - r);
    }
  }
  result.smallest = least;
  if (least <= most) {
    double sx = 0, sy = 0, sw = 0;
    const float top = std::min(most, kFitReachMm);
    for (int i = 0; i < kRadiusSlices; ++i) {
      const float r = least + (top - least) * (static_cast<float>(i) + 0.5f) /
                                  static_cast<float>(kRadiusSlices);
      Outline region = outline;
      if (!FitAxis(region, x, kScanX, r) || !FitAxis(region, y, kScanY, r)) continue;
      const OutlinePoint p = OutlineCentre(region);
      const double w = std::max(OutlineArea(region), 0.01f);
      sx += w * p.x;
      sy += w * p.y;
      sw += w;
    }
    if (sw > 0) {
      result.quality = FitQuality::kRadius;
      result.largest = top;
      result.centre = {static_cast<float>(sx / sw), static_cast<float>(sy / sw)};
      return result;
    }
  }
  // No one radius fits: the middle of each axis's run.
  const auto middle = [](const AxisFit& a) {
    if (a.blocked == 0) return 0.0f;
    const float run = (a.blockedLow + a.blockedHigh) / 2;
    return a.lowLit && a.highLit ? ((a.litLow + a.litHigh) / 2 + run) / 2 : run;
  };
  result.quality = FitQuality::kHalfway;
  result.centre = {near.x + middle(x), near.y + middle(y)};
  return result;
}

}  // namespace ostrel
