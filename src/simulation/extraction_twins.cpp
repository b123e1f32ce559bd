#include "simulation/extraction_twins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel {

namespace {

// Beams looked at around each of the four places: a little wider than what they explain.
constexpr float kLookSlackMm = 2.0f;
// The steepest beam through a twin passes its touch this far off at most: further, and the
// twin has lit beams through it (other touches aside), which settling finds at greater cost.
constexpr float kTwinReachMm = 14.0f;
// Twins closer than this to the touches are the same touches.
constexpr float kDistinctMm = 5.0f;
// The twins must fit the beams this many times better, and by this much.
constexpr float kBetterBy = 2.0f;
constexpr float kLeastGainMm2 = 2.0f;
// The nearest lit beam passes at least the twin's radius less this from its middle.
constexpr float kClearanceSlackMm = 1.5f;
constexpr float kLeastClearanceMm = 2.0f;
constexpr float kFullClearanceMm = 6.0f;
// A twin's fitted centre stays this close (squared) to where its shadows settled it.
constexpr float kFitDriftMm2 = 9.0f;

// Four places, both axes.
constexpr int kMostBeams = 8 * BeamLookup::kMostNear;

float Distance2(OutlinePoint a, OutlinePoint b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The beams around a few places; one near two of them counts twice, for both hypotheses
// alike.
struct BeamSet {
  std::array<std::uint16_t, kMostBeams> beams{};
  int count = 0;

  void Gather(const ShadowEvidence& evidence, OutlinePoint p, float reach) {
    std::array<NearBeam, BeamLookup::kMostNear> found;
    for (int axis = kScanX; axis <= kScanY; ++axis) {
      const int n = evidence.Beams().Near(axis, p, reach, found);
      for (int i = 0; i < n && count < kMostBeams; ++i) beams[count++] = found[i].beam;
    }
  }
};

// How badly touches as `discs` fit the beams of `set`: each blocked beam adds the square of
// how far it passes outside the nearest touch, each lit beam the square of how deep it
// passes inside the touch it enters most.
float Misfit(const BeamSet& set, std::span<const ShadowEvidence::Disc> discs,
             const ShadowEvidence& evidence) {
  const BeamLookup& lines = evidence.Beams();
  float sum = 0;
  for (int i = 0; i < set.count; ++i) {
    const int beam = set.beams[i];
    const int axis = beam < lines.EndBeam(kScanX) ? kScanX : kScanY;
    const AxisLine& line = lines.Line(beam);
    const bool blocked = evidence.Blocked().Blocked(beam);
    float worst = blocked ? std::numeric_limits<float>::max() : 0.0f;
    for (const ShadowEvidence::Disc& d : discs) {
      const float depth =
          d.radius - std::fabs(line.At(Along(axis, d.centre)) - Across(axis, d.centre));
      worst = blocked ? std::min(worst, -depth) : std::max(worst, depth);
    }
    if (worst > 0 && worst < std::numeric_limits<float>::max()) sum += worst * worst;
  }
  return sum;
}

// Where the shadows place a touch near p; false when they place none there that a finger
// could be.
bool SettleTwin(OutlinePoint& p, const ShadowEvidence& evidence) {
  ShadowEvidence::SettledTouch touch;
  if (!evidence.Settle(p, &touch)) return false;
  const float needed =
      std::max(kLeastClearanceMm, std::min(touch.radius, kFullClearanceMm) - kClearanceSlackMm);
  return touch.clearance >= needed;
}

// The touch settled at p as a candidate; false when the shadows do not bear it out.
bool TwinAt(OutlinePoint p, int touches, const ShadowEvidence& evidence, Candidate& out) {
  Candidate c;
  c.outline = HintOutline({p.x, p.y}, touches, evidence.Model());
  evidence.CutDown(c.outline, p, c.cuts);
  if (c.cuts[kScanX] == 0 || c.cuts[kScanY] == 0) return false;
  Assess(c, evidence);
  if (c.score > 0 || Distance2(c.centre, p) > kFitDriftMm2) return false;
  c.path = CandidatePath::kGeneral;
  c.decision = kCandidateOutput;
  out = c;
  return true;
}

}  // namespace

int ResolveTwins(std::span<Candidate> candidates, const ShadowEvidence& evidence) {
  std::array<int, kMaxCandidates> index{};
  int n = 0;
  for (int i = 0; i < static_cast<int>(candidates.size()) && n < kMaxCandidates; ++i) {
    if (candidates[i].decision == kCandidateOutput) index[n++] = i;
  }
  std::array<ShadowEvidence::Disc, kMaxCandidates> discs{};
  for (int k = 0; k < n; ++k) {
    const Candidate& c = candidates[index[k]];
    discs[k] = {c.centre, TouchRadius(c)};
  }
  const auto all = std::span<ShadowEvidence::Disc>(discs.data(), n);
  const BeamModel& model = evidence.Model();
  int exchanged = 0;
  for (int a = 0; a < n; ++a) {
    for (int b = a + 1; b < n; ++b) {
      Candidate& ca = candidates[index[a]];
      Candidate& cb = candidates[index[b]];
      // A touch the tracker predicted was there before: its place is known.
      if (ca.hint >= 0 || cb.hint >= 0) continue;
      const OutlinePoint ta{ca.centre.x, cb.centre.y};
      const OutlinePoint tb{cb.centre.x, ca.centre.y};
      const float dx = std::fabs(ca.centre.x - cb.centre.x);
      const float dy = std::fabs(ca.centre.y - cb.centre.y);
      if (dy * model.MaxSlope(kScanX) > kTwinReachMm ||
          dx * model.MaxSlope(kScanY) > kTwinReachMm) {
        continue;
      }
      const float distinct = kDistinctMm * kDistinctMm;
      if (Distance2(ta, ca.centre) < distinct || Distance2(ta, cb.centre) < distinct) continue;
      // Settling is cheap; the full look at a twin comes only when both are there.
      OutlinePoint pa = ta;
      OutlinePoint pb = tb;
      if (!SettleTwin(pa, evidence) || !SettleTwin(pb, evidence)) continue;
      Candidate twinA, twinB;
      if (!TwinAt(pa, n, evidence, twinA) || !TwinAt(pb, n, evidence, twinB)) continue;
      if (Distance2(twinA.centre, twinB.centre) < distinct) continue;
      // Twins that are touches already found explain nothing new.
      bool taken = false;
      for (int k = 0; k < n && !taken; ++k) {
        if (k == a || k == b) continue;
        taken = Distance2(discs[k].centre, twinA.centre) < distinct ||
                Distance2(discs[k].centre, twinB.centre) < distinct;
      }
      if (taken) continue;
      const ShadowEvidence::Disc da{twinA.centre, TouchRadius(twinA)};
      const ShadowEvidence::Disc db{twinB.centre, TouchRadius(twinB)};
      BeamSet around;
      for (const ShadowEvidence::Disc& d : {discs[a], discs[b], da, db}) {
        around.Gather(evidence, d.centre, d.radius + kLookSlackMm);
      }
      const float now = Misfit(around, all, evidence);
      const ShadowEvidence::Disc keptA = discs[a];
      const ShadowEvidence::Disc keptB = discs[b];
      discs[a] = da;
      discs[b] = db;
      const float twins = Misfit(around, all, evidence);
      if (!(twins * kBetterBy < now && now - twins > kLeastGainMm2)) {
        discs[a] = keptA;
        discs[b] = keptB;
        continue;
      }
      ca = twinA;
      cb = twinB;
      ++exchanged;
    }
  }
  return exchanged;
}

}  // namespace ostrel
