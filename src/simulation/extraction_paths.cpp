#include "simulation/extraction_paths.h"

#include <algorithm>
#include <limits>

namespace ostrel {

namespace {

// A pair whose centre has more fans with a lit beam close by than this is not looked at
// further; the reach is small, as the centre of an uncut pair may lie off the touch's middle.
constexpr float kQuickReachMm = 1.0f;
constexpr int kQuickLitFans = 2;
constexpr float kCutReachMm = 2.0f;
constexpr int kCutLitFans = 1;
// The general path keeps a seed's best pair only up to this score.
constexpr std::int64_t kPairScoreLimit = 2 * kDoubtfulScore;
// Outlines a seed remembers for not cutting a place down twice.
constexpr int kMostSeedOutlines = 16;
// A lone touch this close to an unused hint takes the hint's outline.
constexpr float kHintReplaceMm2 = 900.0f;

// Lower scores first; then a pair of two free segments over one that shares a segment with
// a touch already found; then the larger outline.
bool Better(const Candidate& c, bool free, const Candidate& best, bool bestFree) {
  if (c.score != best.score) return c.score < best.score;
  if (c.fit.quality != best.fit.quality) return c.fit.quality > best.fit.quality;
  if (free != bestFree) return free;
  return c.area > best.area;
}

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
  return segments_.Contains(segment, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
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
  bool found = false;
  for (int h = 0; h < count; ++h) {
    if (used[h]) continue;
    if (table_.Full()) return found ? PassOutcome::kFound : PassOutcome::kFailed;
    Candidate c;
    c.outline = HintOutline(hints[h], count, model);
    const OutlinePoint anchor{std::clamp(hints[h].x, inner.left, inner.right),
                              std::clamp(hints[h].y, inner.top, inner.bottom)};
    // Only a hint that shadows of both axes hold is looked at: a touch that has gone leaves
    // its hint in the light.
    evidence_.CutAt(c.outline, anchor, c.cuts);
    if (c.cuts[kScanX] == 0 || c.cuts[kScanY] == 0) continue;
    evidence_.CutAt(c.outline, OutlineCentre(c.outline), c.cuts, true);
    Assess(c, evidence_);
    if (Found(c.centre)) continue;
    c.hint = h;
    c.path = CandidatePath::kHint;
    table_.Add() = c;
    Claim(c);
    found = true;
  }
  return found ? PassOutcome::kFound : PassOutcome::kMissed;
}

bool ExtractionPaths::BestPair(int seed, int otherDirection, Candidate& best) const {
  const AreaRect inner = evidence_.Model().InnerArea();
  const bool seedIsX = FanAxis(segments_.DirectionOf(seed)) == kScanX;
  bool any = false;
  bool bestFree = false;
  // Pairs whose cut-down centre has more fans with a lit beam close by than the best so far
  // are not looked at in full.
  int fewestLit = kCutLitFans;
  // Outlines this seed's pairs were cut down to: a pair whose centre falls inside one would
  // be cut down to the same touch again.
  std::array<Outline, kMostSeedOutlines> seen;
  int seenCount = 0;
  const auto alreadySeen = [&](OutlinePoint p) {
    for (int i = 0; i < seenCount; ++i) {
      if (InsideOutline(seen[i], p)) return true;
    }
    return false;
  };
  for (int t = segments_.DirectionFirst(otherDirection);
       t < segments_.DirectionFirst(otherDirection + 1); ++t) {
    const ShadowSegment& xs = segments_.At(seedIsX ? seed : t);
    const ShadowSegment& ys = segments_.At(seedIsX ? t : seed);
    Candidate c;
    c.outline = PairOutline(xs, ys);
    if (!LimitOutline(c.outline, inner)) continue;
    const OutlinePoint centre = OutlineCentre(c.outline);
    if (alreadySeen(centre) || Found(centre)) continue;
    if (evidence_.View(centre, kQuickReachMm, kQuickLitFans).Lit() > kQuickLitFans) continue;
    evidence_.CutAt(c.outline, centre, c.cuts);
    if (seenCount < kMostSeedOutlines) seen[seenCount++] = c.outline;
    // Cut down once, the outline's centroid lies close to a real touch's middle: a lit beam
    // through there rules the pair out before the costlier fit.
    const OutlinePoint cut = OutlineCentre(c.outline);
    const int lit = evidence_.View(cut, kCutReachMm, fewestLit).Lit();
    if (lit > fewestLit) continue;
    fewestLit = lit;
    evidence_.CutAt(c.outline, cut, c.cuts, true);
    Assess(c, evidence_);
    if (c.score > kPairScoreLimit) continue;
    const bool free = segments_.At(t).Free();
    if (!any || Better(c, free, best, bestFree)) {
      best = c;
      bestFree = free;
      any = true;
    }
  }
  // A seed whose best pair is a touch already found belongs to that touch.
  return any && !Found(best.centre);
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

PassOutcome ExtractionPaths::General(int pair, std::span<const TouchHint> hints,
                                     std::span<const bool> used, bool lastTouch) {
  const int dx = kDirectionPairs[pair][0];
  const int dy = kDirectionPairs[pair][1];
  int n = 0;
  for (const int d : {dx, dy}) {
    for (int i = segments_.DirectionFirst(d); i < segments_.DirectionFirst(d + 1); ++i) {
      if (segments_.At(i).Free()) seeds_[n++] = static_cast<std::uint16_t>(i);
    }
  }
  // Long runs first: a touch near the fan's lamp shades many of its beams, and its band is
  // narrow there.
  std::sort(seeds_.begin(), seeds_.begin() + n, [&](std::uint16_t a, std::uint16_t b) {
    if (segments_.At(a).beams != segments_.At(b).beams) {
      return segments_.At(a).beams > segments_.At(b).beams;
    }
    return a < b;
  });
  const int first = table_.Count();
  for (int s = 0; s < n; ++s) {
    const int seed = seeds_[s];
    if (!segments_.At(seed).Free()) continue;
    if (table_.Full()) break;
    Candidate best;
    const int other = segments_.DirectionOf(seed) == dx ? dy : dx;
    if (!BestPair(seed, other, best)) continue;
    table_.Add() = best;
    Claim(best);
  }
  const int found = table_.Count() - first;
  if (found == 0) return table_.Full() ? PassOutcome::kFailed : PassOutcome::kMissed;
  if (found == 1 && lastTouch && !hints.empty()) RebuildAroundHint(table_[first], hints, used);
  return PassOutcome::kFound;
}

}  // namespace ostrel
