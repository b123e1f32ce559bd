/*
 * Per axis, reference lines every 64 mm along hold every beam of the axis sorted by where it
 * crosses them, with an index every 4 mm across into each sorted row. Around picks the nearest
 * reference line and a start entry, widened by how far a beam can stray. Near, ShadowAt and
 * LitClearance then walk that window and take each beam's true offset at the point. Prepare must
 * run before any look-up.
 */
#include "simulation/extraction_beams.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Reference lines along an axis: a beam strays at most its slope times half this across
// between its reference line and a point.
constexpr float kReferenceStepMm = 64.0f;
// The look-up into a reference line's beams starts from a stretch this wide.
constexpr float kBucketMm = 4.0f;

}  // namespace

float AxisShadow::Middle() const {
  // With no blocked beam only the lit gap places the touch: litLow -3 and litHigh 5 give 1.
  if (blocked == 0) return (litLow + litHigh) / 2;
  const float run = (blockedLow + blockedHigh) / 2;
  // A side with no lit beam holds only the reach, so the blocked run alone is used.
  if (!lowLit || !highLit) return run;
  // For example, lit -3 and 5 with a run from -1 to 1 give (1 + 0) / 2 = 0.5.
  return ((litLow + litHigh) / 2 + run) / 2;
}

void BeamLookup::Prepare(const BeamModel& model) {
  const auto beams = model.Beams();
  lines_.resize(beams.size());
  for (std::size_t b = 0; b < beams.size(); ++b) lines_[b] = LineOf(beams[b]);
  // X beams are indices [0, FirstYBeam), Y beams [FirstYBeam, size).
  first_ = {0, model.FirstYBeam(), static_cast<int>(beams.size())};
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    Axis& a = axes_[axis];
    const float length = static_cast<float>(axis == kScanX ? model.Ysize() : model.Xsize());
    a.step = kReferenceStepMm;
    // The +1 puts the last reference line at or past the far edge: a length of 300 gives
    // ceil(4.69) + 1 = 6 lines, at 0 to 320.
    a.references = static_cast<int>(std::ceil(length / a.step)) + 1;
    // A point lies at most half a step from its nearest reference line, so a beam's crossing there
    // differs from its crossing at the point by at most slope times half a step.
    a.slack = model.MaxSlope(axis) * a.step / 2 + 0.01f;
    a.beams = first_[axis + 1] - first_[axis];
    a.entries.resize(static_cast<std::size_t>(a.references) * static_cast<std::size_t>(a.beams));
    float lo = 0.0f;
    float hi = 0.0f;
    for (int r = 0; r < a.references; ++r) {
      const float along = static_cast<float>(r) * a.step;
      Entry* row =
          a.entries.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(a.beams);
      for (int b = first_[axis]; b < first_[axis + 1]; ++b) {
        row[b - first_[axis]] = {lines_[b].At(along), lines_[b], static_cast<std::uint16_t>(b)};
      }
      std::sort(row, row + a.beams, [](const Entry& x, const Entry& y) { return x.at < y.at; });
      if (a.beams > 0) {
        // lo and hi become the smallest and largest crossing over all reference lines, so one
        // bucket range serves every row.
        lo = r == 0 ? row[0].at : std::min(lo, row[0].at);
        hi = r == 0 ? row[a.beams - 1].at : std::max(hi, row[a.beams - 1].at);
      }
    }
    a.acrossMin = lo;
    // The +2 leaves a bucket for every across value up to hi: a spread of 10 mm gives 4 buckets.
    a.buckets = static_cast<int>((hi - lo) / kBucketMm) + 2;
    a.firstInBucket.resize(static_cast<std::size_t>(a.references) *
                           static_cast<std::size_t>(a.buckets));
    for (int r = 0; r < a.references; ++r) {
      const Entry* row =
          a.entries.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(a.beams);
      std::uint16_t* first = a.firstInBucket.data() +
                             static_cast<std::size_t>(r) * static_cast<std::size_t>(a.buckets);
      int i = 0;
      for (int k = 0; k < a.buckets; ++k) {
        const float from = lo + static_cast<float>(k) * kBucketMm;
        while (i < a.beams && row[i].at < from) ++i;
        first[k] = static_cast<std::uint16_t>(i);
      }
    }
  }
}

BeamLookup::Window BeamLookup::Around(int axis, OutlinePoint p, float reach) const {
  const Axis& a = axes_[axis];
  Window w;
  w.along = Along(axis, p);
  w.across = Across(axis, p);
  // With no beams begin and end stay null, so every walk ends at once.
  if (a.beams == 0) return w;
  // The nearest reference line by rounding, held to the table for points off either end.
  const int r = std::clamp(static_cast<int>(w.along / a.step + 0.5f), 0, a.references - 1);
  const Entry* row =
      a.entries.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(a.beams);
  // Entries hold crossings at the reference line, so the stretch is widened by the slack to catch
  // every beam within reach at the point itself.
  const float lo = w.across - reach - a.slack;
  const float hi = w.across + reach + a.slack;
  const float bucket = (lo - a.acrossMin) / kBucketMm;
  // A start below acrossMin falls to bucket 0; a start past the last bucket falls to the last.
  const int k = bucket <= 0.0f ? 0 : std::min(static_cast<int>(bucket), a.buckets - 1);
  const Entry* e =
      row + a.firstInBucket[static_cast<std::size_t>(r) * static_cast<std::size_t>(a.buckets) +
                            static_cast<std::size_t>(k)];
  const Entry* end = row + a.beams;
  while (e < end && e->at < lo) ++e;
  w.begin = e;
  // The stretch ends at the first entry past hi; the callers find it as they walk it.
  w.end = end;
  w.hi = hi;
  return w;
}

int BeamLookup::Near(int axis, OutlinePoint p, float reach, std::span<NearBeam> out) const {
  const Window w = Around(axis, p, reach);
  std::size_t n = 0;
  for (const Entry* e = w.begin; e < w.end && e->at <= w.hi && n < out.size(); ++e) {
    const float offset = e->line.At(w.along) - w.across;
    // Offsets exactly at the reach are left out, as in ShadowAt.
    if (std::fabs(offset) >= reach) continue;
    out[n++] = {e->beam, offset};
  }
  return static_cast<int>(n);
}

AxisShadow BeamLookup::ShadowAt(const BlockedBeams& blocked, int axis, OutlinePoint p,
                                float reach) const {
  const Window w = Around(axis, p, reach);
  AxisShadow s;
  // Starting at the reach lets the nearest lit beam on each side replace it; a lit beam at offset
  // 0 counts as below.
  s.litLow = -reach;
  s.litHigh = reach;
  std::array<float, kMostNear> shaded;
  int n = 0;
  for (const Entry* e = w.begin; e < w.end && e->at <= w.hi; ++e) {
    const float o = e->line.At(w.along) - w.across;
    if (std::fabs(o) >= reach) continue;
    if (blocked.Blocked(e->beam)) {
      // Blocked offsets wait until the lit bounds are final; past kMostNear they are not kept.
      if (n < kMostNear) shaded[static_cast<std::size_t>(n++)] = o;
      continue;
    }
    if (o <= 0) {
      if (o >= s.litLow) s.litLow = o, s.lowLit = true;
    } else if (o <= s.litHigh) {
      s.litHigh = o;
      s.highLit = true;
    }
  }
  for (int i = 0; i < n; ++i) {
    const float o = shaded[static_cast<std::size_t>(i)];
    if (!s.anyBlocked || std::fabs(o) < std::fabs(s.nearestBlocked)) s.nearestBlocked = o;
    s.anyBlocked = true;
    // A blocked beam at or beyond a lit one still sets nearestBlocked but is no part of the run
    // between.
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
  // With no lit beam of either axis within the reach, the reach itself is returned.
  float clearance = reach;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    const Window w = Around(axis, p, reach);
    for (const Entry* e = w.begin; e < w.end && e->at <= w.hi; ++e) {
      if (blocked.Blocked(e->beam)) continue;
      clearance = std::min(clearance, std::fabs(e->line.At(w.along) - w.across));
    }
  }
  return clearance;
}

}  // namespace ostrel
