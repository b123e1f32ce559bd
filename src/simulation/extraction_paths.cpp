#include "simulation/extraction_paths.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

// How far along a seed's middle line the other axis's beams are looked at around a crossing.
constexpr float kRunReachMm = 12.0f;
// Two blocked beams of a finger's shadow lie no further apart than this where it is.
constexpr float kTwoBeamsMm = 12.0f;
// A run of the other axis's shadow whose lit beams lie closer than twice this holds no
// finger.
constexpr float kLeastHalfGapMm = 3.0f;
// A place with a lit beam closer than this to its middle holds no touch.
constexpr float kPlaceClearanceMm = 2.0f;
constexpr float kFullClearanceMm = 6.0f;
constexpr float kClearanceSlackMm = 1.5f;
// How far the lit beams around a place are looked for when places are compared.
constexpr float kClearanceReachMm = 8.0f;
// Places closer than this (squared) are one.
constexpr float kSamePlaceMm2 = 16.0f;
// Most places one seed's sweep yields.
constexpr int kMostPlacesAlong = 16;
// The general path keeps a place only up to this score.
constexpr std::int64_t kPairScoreLimit = 2 * kDoubtfulScore;
// The disc of a touch predicted by the tracker, for the beams it may shade.
constexpr float kHintDiscMm = 6.0f;
// A touch is taken only when it explains at least this many blocked beams that no other
// touch explains.
constexpr int kLeastOwnBeams = 2;
// A touch's evidence: the blocked beams within its radius and this much more.
constexpr float kSupportSlackMm = 1.0f;
// A lone touch this close to an unused hint takes the hint's outline.
constexpr float kHintReplaceMm2 = 900.0f;

}  // namespace

bool ExtractionPaths::OneTouchOnly(const std::array<int, kFanDirections>& estimates) const {
  for (int d = 0; d < kFanDirections; ++d) {
    if (estimates[d] > 1) return false;
    const BeamModel& model = evidence_.Model();
    for (int k = 0; k < model.FanCount(d); ++k) {
      if (segments_.FanSegments(d, k) > 1) return false;
    }
  }
  return true;
}

bool ExtractionPaths::Found(OutlinePoint p) const {
  for (int i = 0; i < table_.Count(); ++i) {
    const Candidate& c = table_[i];
    if (c.decision < kCandidateUndecided) continue;
    const AreaRect& b = c.bounds;
    if (p.x < b.left || p.x > b.right || p.y < b.top || p.y > b.bottom) continue;
    if (InsideOutline(c.outline, p)) return true;
  }
  return false;
}

bool ExtractionPaths::LiesAgainst(int segment, const AreaRect& r) const {
  // Its whole run of shaded beams crosses the middle of the rectangle: a run that only
  // clips it, or that goes on past it, shades another touch as well and stays for it.
  const ShadowSegment& s = segments_.At(segment);
  const int axis = FanAxis(segments_.DirectionOf(segment));
  const float qx = (r.right - r.left) / 4;
  const float qy = (r.bottom - r.top) / 4;
  const float mx = (r.left + r.right) / 2;
  const float my = (r.top + r.bottom) / 2;
  const AreaRect middle{mx - qx, my - qy, mx + qx, my + qy};
  return BandMeetsRect(axis, s.firstShaded, s.firstShaded, middle) &&
         BandMeetsRect(axis, s.lastShaded, s.lastShaded, middle);
}

void ExtractionPaths::Claim(const Candidate& c) {
  const FanIndex& fans = evidence_.Fans();
  for (int d = 0; d < kFanDirections; ++d) {
    const FanIndex::Range range = fans.Near(d, c.bounds);
    for (int k = range.first; k < range.end; ++k) {
      const int first = segments_.FanFirst(d, k);
      const int end = first + segments_.FanSegments(d, k);
      for (int i = first; i < end; ++i) {
        if (segments_.At(i).Free() && LiesAgainst(i, c.bounds)) segments_.Claim(i);
      }
    }
  }
}

void ExtractionPaths::ConsumeFor(int first, int end) {
  const FanIndex& fans = evidence_.Fans();
  for (int ci = first; ci < end; ++ci) {
    const AreaRect& bounds = table_[ci].bounds;
    for (int d = 0; d < kFanDirections; ++d) {
      const FanIndex::Range range = fans.Near(d, bounds);
      for (int k = range.first; k < range.end; ++k) {
        if (segments_.WorkingCount(d, k) == 0 || !fans.SpansRect(d, k, bounds)) continue;
        const int firstSegment = segments_.FanFirst(d, k);
        const int endSegment = firstSegment + segments_.FanSegments(d, k);
        for (int i = firstSegment; i < endSegment; ++i) {
          if (!segments_.At(i).Consumed() && LiesAgainst(i, bounds)) segments_.Consume(i);
        }
      }
    }
  }
}

PassOutcome ExtractionPaths::SingleTouch() {
  if (table_.Full()) return PassOutcome::kFailed;
  const AreaRect inner = evidence_.Model().InnerArea();
  // The band that holds every shadow of each axis.
  AreaRect r{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (int d = 0; d < kFanDirections; ++d) {
    const bool x = FanAxis(d) == kScanX;
    const float lo = x ? inner.top : inner.left;
    const float hi = x ? inner.bottom : inner.right;
    float& low = x ? r.left : r.top;
    float& high = x ? r.right : r.bottom;
    for (int i = segments_.DirectionFirst(d); i < segments_.DirectionFirst(d + 1); ++i) {
      const ShadowSegment& s = segments_.At(i);
      low = std::min({low, s.left.At(lo), s.left.At(hi)});
      high = std::max({high, s.right.At(lo), s.right.At(hi)});
    }
  }
  if (r.left > r.right || r.top > r.bottom) return PassOutcome::kMissed;
  Candidate c;
  c.outline = RectOutline(r);
  if (!LimitOutline(c.outline, inner)) return PassOutcome::kMissed;
  c.path = CandidatePath::kSingle;
  evidence_.CutBySingles(c.outline, c.cuts);
  evidence_.CutAt(c.outline, OutlineCentre(c.outline), c.cuts, true);
  Assess(c, evidence_);
  if (c.score > kDoubtfulScore) return PassOutcome::kMissed;
  table_.Add() = c;
  Claim(c);
  return PassOutcome::kFound;
}

PassOutcome ExtractionPaths::AroundHints(std::span<const TouchHint> hints,
                                         std::span<const bool> used) {
  const BeamModel& model = evidence_.Model();
  const AreaRect inner = model.InnerArea();
  const int count = static_cast<int>(hints.size());
  const int first = table_.Count();
  std::array<ShadowEvidence::Disc, kMaxFrameTouches> assumed;
  bool found = false;
  for (int h = 0; h < count; ++h) {
    if (used[h]) continue;
    if (table_.Full()) break;
    Candidate c;
    c.outline = HintOutline(hints[h], count, model);
    OutlinePoint anchor{std::clamp(hints[h].x, inner.left, inner.right),
                        std::clamp(hints[h].y, inner.top, inner.bottom)};
    // A prediction that a lit beam passes close to is off its touch: the shadow it lies
    // nearest to places it, when that lies inside its rectangle.
    if (evidence_.LitClearance(anchor, kPlaceClearanceMm) < kPlaceClearanceMm) {
      OutlinePoint settled = anchor;
      ShadowEvidence::SettledTouch touch;
      if (evidence_.Settle(settled, &touch) && InsideOutline(c.outline, settled) &&
          touch.clearance >= kPlaceClearanceMm) {
        anchor = settled;
      }
    }
    // Only a hint that shadows of both axes hold is looked at: a touch that has gone leaves
    // its hint in the light.
    evidence_.CutAt(c.outline, anchor, c.cuts);
    if (c.cuts[kScanX] == 0 || c.cuts[kScanY] == 0) continue;
    evidence_.CutAt(c.outline, OutlineCentre(c.outline), c.cuts, true);
    // The other predicted touches that may shade this one's beams.
    std::array<ShadowEvidence::Disc, kMaxFrameTouches> others;
    std::size_t m = 0;
    const ShadowEvidence::Disc self{{hints[h].x, hints[h].y}, kHintDiscMm};
    for (int o = 0; o < count; ++o) {
      const ShadowEvidence::Disc other{{hints[o].x, hints[o].y}, kHintDiscMm};
      if (o != h && MayShare(model, self, other)) others[m++] = other;
    }
    Assess(c, evidence_, std::span<const ShadowEvidence::Disc>(others.data(), m));
    if (Found(c.centre)) continue;
    c.hint = h;
    c.path = CandidatePath::kHint;
    assumed[static_cast<std::size_t>(table_.Count() - first)] = self;
    table_.Add() = c;
    Claim(c);
    found = true;
  }
  // Fitted again where a neighbour turned out elsewhere than predicted.
  SinceFirst split = SplitAt(first);
  RefitMoved(std::span<Candidate*>(split.fresh.data(), split.freshCount),
             std::span<const ShadowEvidence::Disc>(assumed.data(), split.freshCount),
             std::span<const Candidate* const>(split.accepted.data(), split.acceptedCount),
             evidence_);
  if (found) return PassOutcome::kFound;
  return table_.Full() ? PassOutcome::kFailed : PassOutcome::kMissed;
}

void PathTables::Prepare(const BeamModel& model) {
  cover.assign(model.Beams().size(), 0);
  placed.assign(model.Beams().size(), 0);
  explained.assign(model.Beams().size(), 0);
  markedFrame = 0;
  markedUpTo = 0;
  pass = 0;
  barren.fill(0);
  frame = 0;
  const auto xBeams = static_cast<std::size_t>(model.FirstYBeam());
  crossings.assign(std::max(xBeams, model.Beams().size() - xBeams), 0.0f);
  placeCount = 0;
}

int ExtractionPaths::PlacesAlong(int seed, std::span<Spot> out) const {
  const BeamModel& model = evidence_.Model();
  const AreaRect inner = model.InnerArea();
  const ShadowSegment& s = segments_.At(seed);
  const int axis = FanAxis(segments_.DirectionOf(seed));
  const int other = 1 - axis;
  const BeamLookup& lines = evidence_.Beams();
  const AxisLine first = s.firstShaded;
  const AxisLine last = s.lastShaded;
  // The middle of the seed's run; a touch on it lies within a finger's radius of this line.
  const AxisLine middle{(first.start + last.start) / 2, (first.slope + last.slope) / 2};
  const float lo = axis == kScanX ? inner.top : inner.left;
  const float hi = axis == kScanX ? inner.bottom : inner.right;
  float* crossings = work_.crossings.data();
  int n = 0;
  for (const std::uint16_t b : segments_.ShadedBeams(other)) {
    const AxisLine& l = lines.Line(b);
    // Where the other axis's beam crosses the middle line, as a value along the seed.
    const OutlinePoint p = axis == kScanX ? Crossing(middle, l) : Crossing(l, middle);
    const float along = Along(axis, p);
    if (along < lo || along > hi) continue;
    crossings[n++] = along;
  }
  std::sort(crossings, crossings + n);
  int found = 0;
  // Each run of the other axis's shadow along the middle line is looked at once: from its
  // first crossing, the lit beams on either side give the run's extent.
  float covered = std::numeric_limits<float>::lowest();
  for (int i = 0; i < n && static_cast<std::size_t>(found) < out.size(); ++i) {
    const float along = crossings[i];
    if (along <= covered) continue;
    // A finger shades at least two beams of the other axis where it lies: a lone crossing
    // is another touch's shadow passing by.
    if ((i == 0 || along - crossings[i - 1] > kTwoBeamsMm) &&
        (i + 1 == n || crossings[i + 1] - along > kTwoBeamsMm)) {
      continue;
    }
    const float across = middle.At(along);
    OutlinePoint p = axis == kScanX ? OutlinePoint{across, along} : OutlinePoint{along, across};
    // Most crossings are another touch's shadow passing the seed, spread out among lit beams.
    // The nearest beams tell those apart at a fraction of the full look: lit beams on both
    // sides within the narrowest gap a finger needs are the nearest ones at any reach.
    const AxisShadow close =
        evidence_.Beams().ShadowAt(evidence_.Blocked(), other, p, 2 * kLeastHalfGapMm);
    if (close.lowLit && close.highLit && close.HalfGap() < kLeastHalfGapMm) {
      covered = along + close.litHigh;
      continue;
    }
    const AxisShadow run = evidence_.Beams().ShadowAt(evidence_.Blocked(), other, p, kRunReachMm);
    covered = along + run.litHigh;
    // No finger fits between lit beams this close.
    if (run.blocked == 0 || run.HalfGap() < kLeastHalfGapMm) continue;
    (other == kScanX ? p.x : p.y) += run.Middle();
    ShadowEvidence::SettledTouch touch;
    if (!evidence_.Settle(p, &touch) || !segments_.Contains(seed, p)) continue;
    // Lit beams pass no closer to a touch's middle than its radius, give or take the error
    // of the middle.
    const float needed =
        std::max(kPlaceClearanceMm, std::min(touch.radius, kFullClearanceMm) - kClearanceSlackMm);
    if (touch.clearance < needed) continue;
    const float radius = touch.radius;
    bool again = false;
    for (int k = 0; k < found && !again; ++k) {
      const float dx = out[k].at.x - p.x;
      const float dy = out[k].at.y - p.y;
      again = dx * dx + dy * dy < kSamePlaceMm2;
    }
    if (!again) out[static_cast<std::size_t>(found++)] = {p, radius};
  }
  return found;
}

bool ExtractionPaths::Explained(int seed) const {
  const ShadowSegment& s = segments_.At(seed);
  const auto fanBeams =
      evidence_.Model().FanBeams(segments_.DirectionOf(seed), segments_.FanOf(seed));
  for (int b = s.firstBeam; b < s.firstBeam + s.beams; ++b) {
    const std::uint16_t beam = fanBeams[b];
    if (work_.placed[beam] != work_.pass && work_.explained[beam] != work_.frame) return false;
  }
  return true;
}

void ExtractionPaths::MarkAccepted() {
  if (work_.markedFrame != work_.frame) {
    work_.markedFrame = work_.frame;
    work_.markedUpTo = 0;
  }
  std::array<std::uint16_t, PathTables::kMostSupport> support;
  for (int i = work_.markedUpTo; i < table_.Count(); ++i) {
    if (table_[i].decision != kCandidateAccepted) continue;
    const int count = evidence_.Support(SupportDisc(table_[i]), support);
    for (int b = 0; b < count; ++b) work_.explained[support[b]] = work_.frame;
  }
  work_.markedUpTo = table_.Count();
}

int ExtractionPaths::NarrowestHolding(int direction, OutlinePoint p) const {
  const int axis = FanAxis(direction);
  const float at = Across(axis, p);
  const float along = Along(axis, p);
  const FanIndex::Range range = evidence_.Fans().Near(direction, at, at);
  int best = -1;
  float narrowest = std::numeric_limits<float>::max();
  for (int k = range.first; k < range.end; ++k) {
    const int first = segments_.FanFirst(direction, k);
    const int end = first + segments_.FanSegments(direction, k);
    for (int i = first; i < end; ++i) {
      if (!segments_.Contains(i, p)) continue;
      const ShadowSegment& s = segments_.At(i);
      const float width = s.right.At(along) - s.left.At(along);
      if (width < narrowest) {
        narrowest = width;
        best = i;
      }
    }
  }
  return best;
}

bool ExtractionPaths::AlreadyPlaced(OutlinePoint p) const {
  for (int i = 0; i < work_.placeCount; ++i) {
    const OutlinePoint q = work_.places[i].at;
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    if (dx * dx + dy * dy < kSamePlaceMm2) return true;
  }
  return false;
}

ShadowEvidence::Disc ExtractionPaths::SupportDisc(const Candidate& c) const {
  return {c.centre, TouchRadius(c) + kSupportSlackMm};
}

void ExtractionPaths::Cover(const ShadowEvidence::Disc& disc, bool add) {
  std::array<std::uint16_t, PathTables::kMostSupport> beams;
  const int n = evidence_.Support(disc, beams);
  for (int i = 0; i < n; ++i) {
    std::uint8_t& c = work_.cover[beams[i]];
    if (add && c < 255) ++c;
    if (!add && c > 0) --c;
  }
}

bool ExtractionPaths::AssessPlace(PathTables::Place& p) {
  p.assessed = true;
  Candidate& c = p.candidate;
  c = Candidate{};
  c.outline = PairOutline(segments_.At(p.partner), segments_.At(p.seed));
  if (!LimitOutline(c.outline, evidence_.Model().InnerArea())) return false;
  evidence_.CutAt(c.outline, p.at, c.cuts);
  evidence_.CutAt(c.outline, OutlineCentre(c.outline), c.cuts, true);
  Assess(c, evidence_);
  if (c.score > kPairScoreLimit || Found(c.centre)) return false;
  p.clearance = evidence_.LitClearance(c.centre, kClearanceReachMm);
  p.supportCount = evidence_.Support(SupportDisc(c), p.support);
  return true;
}

void ExtractionPaths::Choose() {
  auto& places = work_.places;
  const int n = work_.placeCount;
  // What the touches already taken explain.
  for (std::size_t b = 0; b < work_.cover.size(); ++b) {
    work_.cover[b] = work_.explained[b] == work_.frame ? 1 : 0;
  }
  const auto own = [&](const PathTables::Place& p, int threshold) {
    int count = 0;
    for (int b = 0; b < p.supportCount; ++b) {
      if (work_.cover[p.support[b]] <= threshold) ++count;
    }
    return count;
  };
  // The place that explains most beams nothing else does first; a tie goes to the one that
  // lit beams pass further from. A place is cut down and assessed only once it leads, and
  // then weighed again by what its fitted touch explains.
  std::array<int, PathTables::kMostPlaces> order{};
  int chosen = 0;
  for (;;) {
    int best = -1;
    int bestGain = 0;
    for (int i = 0; i < n; ++i) {
      if (places[i].chosen || places[i].dropped) continue;
      const int gain = own(places[i], 0);
      if (best < 0 || gain > bestGain ||
          (gain == bestGain && places[i].clearance > places[best].clearance)) {
        best = i;
        bestGain = gain;
      }
    }
    if (best < 0 || bestGain < kLeastOwnBeams) break;
    PathTables::Place& p = places[best];
    if (!p.assessed) {
      if (!AssessPlace(p)) p.dropped = true;
      continue;
    }
    p.chosen = true;
    order[chosen++] = best;
    for (int b = 0; b < p.supportCount; ++b) {
      std::uint8_t& c = work_.cover[p.support[b]];
      if (c < 255) ++c;
    }
  }
  // One chosen early may be explained by those chosen after it.
  for (int k = chosen - 1; k >= 0; --k) {
    PathTables::Place& p = places[order[k]];
    if (own(p, 1) >= kLeastOwnBeams) continue;
    p.chosen = false;
    for (int b = 0; b < p.supportCount; ++b) {
      std::uint8_t& c = work_.cover[p.support[b]];
      if (c > 0) --c;
    }
  }
  for (int k = 0; k < chosen && !table_.Full(); ++k) {
    const PathTables::Place& p = places[order[k]];
    if (p.chosen) table_.Add() = p.candidate;
  }
}

void ExtractionPaths::RebuildAroundHint(Candidate& c, std::span<const TouchHint> hints,
                                        std::span<const bool> used) const {
  for (std::size_t h = 0; h < hints.size(); ++h) {
    if (used[h]) continue;
    const float dx = c.centre.x - hints[h].x;
    const float dy = c.centre.y - hints[h].y;
    if (dx * dx + dy * dy >= kHintReplaceMm2) continue;
    Candidate r = c;
    r.outline = HintOutline(hints[h], static_cast<int>(hints.size()), evidence_.Model());
    r.cuts = {};
    evidence_.CutDown(r.outline, c.centre, r.cuts);
    if (r.cuts[kScanX] == 0 || r.cuts[kScanY] == 0) return;
    Assess(r, evidence_);
    if (r.score > c.score) return;
    r.hint = static_cast<int>(h);
    c = r;
    return;
  }
}

ExtractionPaths::SinceFirst ExtractionPaths::SplitAt(int first) {
  SinceFirst split;
  for (int i = 0; i < table_.Count(); ++i) {
    if (i >= first) {
      split.fresh[static_cast<std::size_t>(split.freshCount++)] = &table_[i];
    } else if (table_[i].decision == kCandidateAccepted) {
      split.accepted[static_cast<std::size_t>(split.acceptedCount++)] = &table_[i];
    }
  }
  return split;
}

void ExtractionPaths::RefitNew(int first) {
  SinceFirst split = SplitAt(first);
  RefitShared(std::span<Candidate*>(split.fresh.data(), split.freshCount),
              std::span<const Candidate* const>(split.accepted.data(), split.acceptedCount),
              evidence_);
}

PassOutcome ExtractionPaths::General(int pair, std::span<const TouchHint> hints,
                                     std::span<const bool> used, bool lastTouch) {
  const int dx = kDirectionPairs[pair][0];
  const int dy = kDirectionPairs[pair][1];
  // Seeds are the Y shadows: a touch that shades any Y beam has one in each Y direction, and
  // the sweep along a seed finds every touch on it.
  int n = 0;
  for (int i = segments_.DirectionFirst(dy); i < segments_.DirectionFirst(dy + 1); ++i) {
    if (segments_.At(i).Free()) seeds_[n++] = static_cast<std::uint16_t>(i);
  }
  // Long runs first: a touch near the fan's lamp shades many of its beams, and its band is
  // narrow there.
  std::sort(seeds_.begin(), seeds_.begin() + n, [&](std::uint16_t a, std::uint16_t b) {
    if (segments_.At(a).beams != segments_.At(b).beams) {
      return segments_.At(a).beams > segments_.At(b).beams;
    }
    return a < b;
  });
  work_.placeCount = 0;
  ++work_.pass;
  MarkAccepted();
  // A pass with nothing left to sweep misses at once.
  int left = 0;
  for (int i = 0; i < n; ++i) {
    const int seed = seeds_[i];
    if (!Explained(seed) && work_.barren[seed] != work_.frame) seeds_[left++] = seeds_[i];
  }
  n = left;
  if (n == 0) return PassOutcome::kMissed;
  std::array<Spot, kMostPlacesAlong> along;
  for (int s = 0; s < n && work_.placeCount < PathTables::kMostPlaces; ++s) {
    const int seed = seeds_[s];
    if (!segments_.At(seed).Free() || Explained(seed) || work_.barren[seed] == work_.frame) {
      continue;
    }
    const int count = PlacesAlong(seed, along);
    // What a sweep finds depends on the frame's beams alone, and a touch taken stays taken:
    // a seed whose places all lie in touches taken yields nothing in a later pass either.
    bool yields = false;
    for (int i = 0; i < count; ++i) {
      const OutlinePoint p = along[i].at;
      if (Found(p)) continue;
      yields = true;
      if (work_.placeCount == PathTables::kMostPlaces || AlreadyPlaced(p)) continue;
      const int partner = NarrowestHolding(dx, p);
      if (partner < 0) continue;
      PathTables::Place& place = work_.places[work_.placeCount++];
      place.at = p;
      place.radius = along[i].radius;
      place.seed = seed;
      place.partner = partner;
      place.chosen = false;
      place.assessed = false;
      place.dropped = false;
      place.clearance = evidence_.LitClearance(p, kClearanceReachMm);
      place.supportCount = evidence_.Support({p, place.radius + kSupportSlackMm}, place.support);
      // A later seed whose every shaded beam runs through a place found already is not swept
      // again; a seed that also passes elsewhere is, as another touch may lie on it.
      for (int b = 0; b < place.supportCount; ++b) work_.placed[place.support[b]] = work_.pass;
    }
    if (!yields) work_.barren[seed] = work_.frame;
  }
  const int first = table_.Count();
  Choose();
  RefitNew(first);
  for (int i = first; i < table_.Count(); ++i) Claim(table_[i]);
  const int found = table_.Count() - first;
  if (found == 0) return table_.Full() ? PassOutcome::kFailed : PassOutcome::kMissed;
  if (found == 1 && lastTouch && !hints.empty()) RebuildAroundHint(table_[first], hints, used);
  return PassOutcome::kFound;
}

}  // namespace ostrel
