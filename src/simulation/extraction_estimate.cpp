#include "simulation/extraction_estimate.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Beams of one touch pass within a finger's width of each other where it is; beams of two
// touches a finger apart or more do not come this close anywhere inside the frame.
constexpr float kSameTouchMm = kLampPitchMm;

// The smallest distance between two lines of one axis for along values lo..hi.
float ClosestApproach(const AxisLine& a, const AxisLine& b, float lo, float hi) {
  const float atLo = a.At(lo) - b.At(lo);
  const float atHi = a.At(hi) - b.At(hi);
  if ((atLo <= 0) != (atHi <= 0)) return 0.0f;
  return std::min(std::fabs(atLo), std::fabs(atHi));
}

}  // namespace

int TouchCountEstimate::Find(int i) {
  while (parent_[i] != i) {
    parent_[i] = parent_[parent_[i]];
    i = parent_[i];
  }
  return i;
}

std::array<int, kFanDirections> TouchCountEstimate::Estimate(const BeamModel& model,
                                                             const ShadowSegments& segments) {
  std::array<int, kFanDirections> out{};
  const float straight = model.SlopeSpread() / 2;
  const AreaRect inner = model.InnerArea();
  const auto beams = model.Beams();
  // The two directions of an axis hold the same beams, and the leaving one each beam once:
  // its count stands for both.
  for (const int d : {static_cast<int>(kFanXLeaving), static_cast<int>(kFanYLeaving)}) {
    const int axis = FanAxis(d);
    const float lo = axis == kScanX ? inner.top : inner.left;
    const float hi = axis == kScanX ? inner.bottom : inner.right;
    const float mid = (lo + hi) / 2;
    int n = 0;
    for (int i = segments.DirectionFirst(d); i < segments.DirectionFirst(d + 1) && n < kMaxLines;
         ++i) {
      const ShadowSegment& s = segments.At(i);
      const auto fanBeams = model.FanBeams(d, segments.FanOf(i));
      for (int b = s.firstBeam; b < s.firstBeam + s.beams && n < kMaxLines; ++b) {
        const Beam& beam = beams[fanBeams[b]];
        if (std::fabs(beam.slope) > straight) continue;
        lines_[n] = LineOf(beam);
        ++n;
      }
    }
    // By where they pass the middle: two lines further apart there than the pitch and what
    // their slopes add over half the length never come within the pitch.
    std::sort(lines_.begin(), lines_.begin() + n,
              [&](const AxisLine& a, const AxisLine& b) { return a.At(mid) < b.At(mid); });
    for (int i = 0; i < n; ++i) parent_[i] = static_cast<std::int16_t>(i);
    const float window = kSameTouchMm + straight * (hi - lo);
    int groups = n;
    for (int i = 0; i < n; ++i) {
      const float at = lines_[i].At(mid);
      for (int j = i + 1; j < n && lines_[j].At(mid) - at <= window; ++j) {
        if (ClosestApproach(lines_[i], lines_[j], lo, hi) > kSameTouchMm) continue;
        const int a = Find(i);
        const int b = Find(j);
        if (a == b) continue;
        parent_[std::max(a, b)] = static_cast<std::int16_t>(std::min(a, b));
        --groups;
      }
    }
    const int estimate = std::min(groups, kMaxTouchEstimate);
    out[axis == kScanX ? kFanXArriving : kFanYArriving] = estimate;
    out[d] = estimate;
  }
  return out;
}

}  // namespace ostrel
