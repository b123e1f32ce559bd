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
  for (int d = 0; d < kFanDirections; ++d) {
    const int axis = FanAxis(d);
    const float lo = axis == kScanX ? inner.top : inner.left;
    const float hi = axis == kScanX ? inner.bottom : inner.right;
    int n = 0;
    for (int i = segments.DirectionFirst(d); i < segments.DirectionFirst(d + 1) && n < kMaxLines;
         ++i) {
      const ShadowSegment& s = segments.At(i);
      const auto fanBeams = model.FanBeams(d, segments.FanOf(i));
      for (int b = s.firstBeam; b < s.firstBeam + s.beams && n < kMaxLines; ++b) {
        const Beam& beam = beams[fanBeams[b]];
        if (std::fabs(beam.slope) > straight) continue;
        lines_[n] = LineOf(beam);
        parent_[n] = static_cast<std::int16_t>(n);
        ++n;
      }
    }
    int groups = n;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (ClosestApproach(lines_[i], lines_[j], lo, hi) > kSameTouchMm) continue;
        const int a = Find(i);
        const int b = Find(j);
        if (a == b) continue;
        parent_[std::max(a, b)] = static_cast<std::int16_t>(std::min(a, b));
        --groups;
      }
    }
    out[d] = std::min(groups, kMaxTouchEstimate);
  }
  return out;
}

}  // namespace ostrel
