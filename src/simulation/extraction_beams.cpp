#include "simulation/extraction_beams.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Reference lines along an axis: a beam strays at most its slope times half this across
// between its reference line and a point.
constexpr float kReferenceStepMm = 64.0f;

}  // namespace

float AxisShadow::Middle() const {
  if (blocked == 0) return (litLow + litHigh) / 2;
  const float run = (blockedLow + blockedHigh) / 2;
  if (!lowLit || !highLit) return run;
  return ((litLow + litHigh) / 2 + run) / 2;
}

void BeamLookup::Prepare(const BeamModel& model) {
  const auto beams = model.Beams();
  lines_.resize(beams.size());
  for (std::size_t b = 0; b < beams.size(); ++b) lines_[b] = LineOf(beams[b]);
  first_ = {0, model.FirstYBeam(), static_cast<int>(beams.size())};
  std::vector<std::pair<float, std::uint16_t>> sorted;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    Axis& a = axes_[axis];
    const float length = static_cast<float>(axis == kScanX ? model.Ysize() : model.Xsize());
    a.step = kReferenceStepMm;
    a.references = static_cast<int>(std::ceil(length / a.step)) + 1;
    a.slack = model.MaxSlope(axis) * a.step / 2 + 0.01f;
    a.beams = first_[axis + 1] - first_[axis];
    a.at.resize(static_cast<std::size_t>(a.references) * static_cast<std::size_t>(a.beams));
    a.order.resize(a.at.size());
    for (int r = 0; r < a.references; ++r) {
      const float along = static_cast<float>(r) * a.step;
      sorted.clear();
      for (int b = first_[axis]; b < first_[axis + 1]; ++b) {
        sorted.emplace_back(lines_[b].At(along), static_cast<std::uint16_t>(b));
      }
      std::sort(sorted.begin(), sorted.end());
      const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(a.beams);
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        a.at[base + i] = sorted[i].first;
        a.order[base + i] = sorted[i].second;
      }
    }
  }
}

int BeamLookup::Near(int axis, OutlinePoint p, float reach, std::span<NearBeam> out) const {
  const Axis& a = axes_[axis];
  if (a.beams == 0 || out.empty()) return 0;
  const float along = Along(axis, p);
  const float across = Across(axis, p);
  const int r = std::clamp(static_cast<int>(std::lround(along / a.step)), 0, a.references - 1);
  const std::size_t base = static_cast<std::size_t>(r) * static_cast<std::size_t>(a.beams);
  const float* at = a.at.data() + base;
  const std::uint16_t* order = a.order.data() + base;
  const float lo = across - reach - a.slack;
  const float hi = across + reach + a.slack;
  int i = static_cast<int>(std::lower_bound(at, at + a.beams, lo) - at);
  int n = 0;
  for (; i < a.beams && at[i] <= hi; ++i) {
    const std::uint16_t b = order[i];
    const float offset = lines_[b].At(along) - across;
    if (std::fabs(offset) >= reach) continue;
    out[static_cast<std::size_t>(n++)] = {b, offset};
    if (static_cast<std::size_t>(n) == out.size()) break;
  }
  return n;
}

AxisShadow BeamLookup::ShadowAt(const BlockedBeams& blocked, int axis, OutlinePoint p,
                                float reach) const {
  std::array<NearBeam, kMostNear> near;
  const int n = Near(axis, p, reach, near);
  AxisShadow s;
  s.litLow = -reach;
  s.litHigh = reach;
  for (int i = 0; i < n; ++i) {
    if (blocked.Blocked(near[i].beam)) continue;
    const float o = near[i].offset;
    if (o <= 0) {
      if (o >= s.litLow) s.litLow = o, s.lowLit = true;
    } else if (o <= s.litHigh) {
      s.litHigh = o;
      s.highLit = true;
    }
  }
  for (int i = 0; i < n; ++i) {
    const float o = near[i].offset;
    if (!blocked.Blocked(near[i].beam)) continue;
    if (!s.anyBlocked || std::fabs(o) < std::fabs(s.nearestBlocked)) s.nearestBlocked = o;
    s.anyBlocked = true;
    if (o <= s.litLow || o >= s.litHigh) continue;
    if (s.blocked == 0) {
      s.blockedLow = s.blockedHigh = o;
    } else {
      s.blockedLow = std::min(s.blockedLow, o);
      s.blockedHigh = std::max(s.blockedHigh, o);
    }
    ++s.blocked;
  }
  return s;
}

float BeamLookup::LitClearance(const BlockedBeams& blocked, OutlinePoint p, float reach) const {
  std::array<NearBeam, kMostNear> near;
  float clearance = reach;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    const int n = Near(axis, p, clearance, near);
    for (int i = 0; i < n; ++i) {
      if (!blocked.Blocked(near[i].beam))
        clearance = std::min(clearance, std::fabs(near[i].offset));
    }
  }
  return clearance;
}

}  // namespace ostrel
