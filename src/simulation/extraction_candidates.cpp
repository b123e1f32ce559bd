#include "simulation/extraction_candidates.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr float kHintMarginMm = 18.0f;
constexpr float kWideHintMarginMm = 25.0f;
constexpr int kManyHints = 6;

// Commit rule.
constexpr float kSmallAreaMm2 = 20.0f;
constexpr float kShareOfLargest = 0.3f;
constexpr float kSmallLitRatio = 0.8f;

// Finalisation.
constexpr float kMostlyLitRatio = 0.9f;
constexpr int kSmallNeedsShadowFans = 6;
constexpr int kLeastShadowFans = 4;
constexpr float kDiscSlackMm = 1.5f;
constexpr std::int64_t kWeakScore = 50;
constexpr float kNearHintMm2 = 100.0f;
constexpr float kCloseMm2 = 900.0f;
constexpr float kCloseSmallAreaMm2 = 64.0f;
constexpr float kAreaPerMm = 6.0f;
constexpr float kUnfittedRadiusMm = 4.0f;
constexpr float kLeastRadiusMm = 2.5f;
constexpr float kMostRadiusMm = 8.0f;
constexpr float kExplainCoreMm = 1.0f;
constexpr float kExplainSlackMm = 0.5f;
// A neighbour that turned out this far (squared) from where it was assumed calls for a refit.
constexpr float kMovedMm2 = 1.0f;
// Another touch shades the beams within its radius and this much more.
constexpr float kDiscSlackOfOthersMm = 0.5f;

// A lit beam closer to a candidate's centre than its smallest radius, less what the centre
// may be off by, speaks against it; the reach is held to what a thin finger still covers.
constexpr float kCentreSlackMm = 1.0f;
constexpr float kLeastReachMm = 2.5f;
constexpr float kMostReachMm = 4.0f;
// Score: per fan with a lit beam at the centre, and per direction that sees nothing there.
constexpr std::int64_t kLitFanScore = 40;
constexpr std::int64_t kBlindDirectionScore = 60;

AreaRect Clamp(const AreaRect& r, const AreaRect& area) {
  return {std::clamp(r.left, area.left, area.right), std::clamp(r.top, area.top, area.bottom),
          std::clamp(r.right, area.left, area.right), std::clamp(r.bottom, area.top, area.bottom)};
}

float RectGap2(const AreaRect& a, const AreaRect& b) {
  const float dx = std::max({0.0f, a.left - b.right, b.left - a.right});
  const float dy = std::max({0.0f, a.top - b.bottom, b.top - a.bottom});
  return dx * dx + dy * dy;
}

bool NearHint(const Candidate& c, std::span<const TouchHint> hints) {
  for (const TouchHint& h : hints) {
    const float dx = c.centre.x - h.x;
    const float dy = c.centre.y - h.y;
    if (dx * dx + dy * dy < kNearHintMm2) return true;
  }
  return false;
}

void Drop(Candidate& c) {
  c.decision = kCandidateDropped;
}

}  // namespace

float TouchRadius(const Candidate& c) {
  if (c.fit.quality != FitQuality::kRadius) {
    // Half the widest shaded run is the least the shadows allow, even when no one radius fits.
    return std::clamp(std::max(c.fit.smallest, kUnfittedRadiusMm), kLeastRadiusMm, kMostRadiusMm);
  }
  return std::clamp((c.fit.smallest + c.fit.largest) / 2, kLeastRadiusMm, kMostRadiusMm);
}

Outline PairOutline(const ShadowSegment& x, const ShadowSegment& y) {
  Outline o;
  o.points[0] = Crossing(x.left, y.left);
  o.points[1] = Crossing(x.left, y.right);
  o.points[2] = Crossing(x.right, y.right);
  o.points[3] = Crossing(x.right, y.left);
  o.count = 4;
  return o;
}

float HintMargin(const TouchHint& hint, int hintCount, const AreaRect& shrunk) {
  const bool inside = Outcode({hint.x, hint.y}, shrunk) == 16;
  return inside && hintCount >= kManyHints ? kWideHintMarginMm : kHintMarginMm;
}

Outline HintOutline(const TouchHint& hint, int hintCount, const BeamModel& model) {
  const AreaRect inner = model.InnerArea();
  const float margin = HintMargin(hint, hintCount, model.ShrunkArea());
  const float halfW = std::max(hint.w, margin);
  const float halfH = std::max(hint.h, margin);
  const float cx = std::clamp(hint.x, inner.left, inner.right);
  const float cy = std::clamp(hint.y, inner.top, inner.bottom);
  return RectOutline(Clamp({cx - halfW, cy - halfH, cx + halfW, cy + halfH}, inner));
}

bool LimitOutline(Outline& outline, const AreaRect& area) {
  return CutOutline(outline, kScanX, {area.left, 0.0f}, true) != Cut::kRefused &&
         CutOutline(outline, kScanX, {area.right, 0.0f}, false) != Cut::kRefused &&
         CutOutline(outline, kScanY, {area.top, 0.0f}, true) != Cut::kRefused &&
         CutOutline(outline, kScanY, {area.bottom, 0.0f}, false) != Cut::kRefused;
}

void Assess(Candidate& c, const ShadowEvidence& evidence,
            std::span<const ShadowEvidence::Disc> others) {
  c.bounds = OutlineBounds(c.outline);
  c.fit = evidence.TouchCentre(c.outline, OutlineCentre(c.outline), others);
  c.centre = c.fit.centre;
  c.area = OutlineArea(c.outline);
  c.outcode = Outcode(c.centre, evidence.Model().ShrunkArea());
  // A lit beam closer to the centre than the smallest radius the shaded runs allow (less
  // what the centre may be off by) passes through where the touch would be.
  const float reach = std::clamp(c.fit.smallest - kCentreSlackMm, kLeastReachMm, kMostReachMm);
  const PointView view = evidence.View(c.centre, reach);
  c.shadowFans = view.Shadow();
  c.litFans = view.Lit();
  c.score = kLitFanScore * c.litFans + kBlindDirectionScore * view.BlindDirections();
  const int looked = c.shadowFans + c.litFans;
  c.ratio = looked > 0 ? static_cast<float>(c.litFans) / static_cast<float>(looked) : 0.0f;
}

ShadowEvidence::Disc DiscOf(const Candidate& c) {
  return {c.centre, TouchRadius(c) + kDiscSlackOfOthersMm};
}

bool MayShare(const BeamModel& model, const ShadowEvidence::Disc& a,
              const ShadowEvidence::Disc& b) {
  const float dx = std::fabs(a.centre.x - b.centre.x);
  const float dy = std::fabs(a.centre.y - b.centre.y);
  const float reach = a.radius + b.radius;
  return dx < reach + model.MaxSlope(kScanX) * dy || dy < reach + model.MaxSlope(kScanY) * dx;
}

namespace {

// Fits refit[i] again with the others where `again` says so.
template <class Again>
void Refit(std::span<Candidate*> refit, std::span<const Candidate* const> context,
           const ShadowEvidence& evidence, Again again) {
  const BeamModel& model = evidence.Model();
  std::array<ShadowEvidence::Disc, 2 * kMaxCandidates> discs;
  std::array<Candidate, kMaxCandidates> fitted;
  const std::size_t n = std::min<std::size_t>(refit.size(), kMaxCandidates);
  // Every refit sees the others as they were before this round.
  for (std::size_t i = 0; i < n; ++i) {
    Candidate& c = *refit[i];
    fitted[i] = c;
    if (!again(i)) continue;
    const ShadowEvidence::Disc self = DiscOf(c);
    std::size_t m = 0;
    for (std::size_t j = 0; j < n && m < discs.size(); ++j) {
      const ShadowEvidence::Disc other = DiscOf(*refit[j]);
      if (j != i && MayShare(model, self, other)) discs[m++] = other;
    }
    for (const Candidate* o : context) {
      if (m < discs.size() && o != &c && MayShare(model, self, DiscOf(*o))) {
        discs[m++] = DiscOf(*o);
      }
    }
    if (m == 0) continue;
    Assess(fitted[i], evidence, std::span<const ShadowEvidence::Disc>(discs.data(), m));
    // Kept only where the shadows bear the new centre out as well as the old one.
    if (fitted[i].score > c.score) fitted[i] = c;
  }
  for (std::size_t i = 0; i < n; ++i) *refit[i] = fitted[i];
}

}  // namespace

void RefitShared(std::span<Candidate*> refit, std::span<const Candidate* const> context,
                 const ShadowEvidence& evidence) {
  Refit(refit, context, evidence, [](std::size_t) { return true; });
}

void RefitMoved(std::span<Candidate*> refit, std::span<const ShadowEvidence::Disc> assumed,
                std::span<const Candidate* const> context, const ShadowEvidence& evidence) {
  const BeamModel& model = evidence.Model();
  const std::size_t n = std::min(refit.size(), assumed.size());
  const auto moved = [&](std::size_t j) {
    const float dx = refit[j]->centre.x - assumed[j].centre.x;
    const float dy = refit[j]->centre.y - assumed[j].centre.y;
    return dx * dx + dy * dy > kMovedMm2;
  };
  Refit(refit.first(n), context, evidence, [&](std::size_t i) {
    const ShadowEvidence::Disc self = DiscOf(*refit[i]);
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i && moved(j) && MayShare(model, self, DiscOf(*refit[j]))) return true;
    }
    for (const Candidate* o : context) {
      if (MayShare(model, self, DiscOf(*o))) return true;
    }
    return false;
  });
}

void CommitPass(std::span<Candidate> pass, std::span<bool> hintUsed) {
  float largest = 0.0f;
  for (const Candidate& c : pass) {
    if (c.decision == kCandidateUndecided) largest = std::max(largest, c.area);
  }
  for (Candidate& c : pass) {
    if (c.decision != kCandidateUndecided) continue;
    const bool doubtful = c.score > kDoubtfulScore;
    const bool muchSmaller = c.area >= kSmallAreaMm2 && c.area <= kShareOfLargest * largest;
    const bool smallAndLit = c.area < kSmallAreaMm2 && c.ratio > kSmallLitRatio;
    c.decision = doubtful && (muchSmaller || smallAndLit) ? kCandidateRejected : kCandidateAccepted;
    if (c.decision == kCandidateAccepted && c.score < kDoubtfulScore && c.hint >= 0 &&
        static_cast<std::size_t>(c.hint) < hintUsed.size()) {
      hintUsed[c.hint] = true;
    }
  }
}

int Finalise(std::span<Candidate> candidates, std::span<const TouchHint> hints,
             const ShadowEvidence& evidence) {
  const std::size_t n = candidates.size();
  for (Candidate& c : candidates) {
    if (c.decision != kCandidateAccepted) continue;
    // An outline always holds its touch: one too narrow for the smallest radius that its
    // shadows agree on is where other touches' shadows cross.
    const float side = std::min(c.bounds.right - c.bounds.left, c.bounds.bottom - c.bounds.top);
    const bool tooNarrow =
        c.fit.quality == FitQuality::kRadius && side < 2 * c.fit.smallest - kDiscSlackMm;
    // So is one with lit beams through its middle in several fans, even where a touch was
    // predicted: a prediction kept alive by crossing shadows would never let go.
    if (c.outline.count < 3 || c.shadowFans < kLeastShadowFans || tooNarrow ||
        c.score > kDoubtfulScore) {
      Drop(c);
      continue;
    }
    if (NearHint(c, hints)) continue;
    // Mostly lit, or a small outline with little shadow or a poor score: crossings of other
    // shadows, unless a touch was predicted there.
    const bool small = c.area < kSmallAreaMm2;
    if (c.ratio > kMostlyLitRatio || (small && c.shadowFans < kSmallNeedsShadowFans) ||
        (small && c.score > kWeakScore)) {
      Drop(c);
    }
  }
  // One touch found twice: the centre of one inside the other's outline.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n && candidates[i].decision == kCandidateAccepted; ++j) {
      Candidate& a = candidates[i];
      Candidate& b = candidates[j];
      if (b.decision != kCandidateAccepted) continue;
      if (!InsideOutline(a.outline, b.centre) && !InsideOutline(b.outline, a.centre)) continue;
      Drop(a.area < b.area ? a : b);
    }
  }
  // Of two close outlines with a small one, the small one goes when the areas differ by
  // more than their distance allows.
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n && candidates[i].decision == kCandidateAccepted; ++j) {
      Candidate& a = candidates[i];
      Candidate& b = candidates[j];
      if (b.decision != kCandidateAccepted) continue;
      if (std::min(a.area, b.area) >= kCloseSmallAreaMm2) continue;
      if (RectGap2(a.bounds, b.bounds) >= kCloseMm2) continue;
      const float gap2 = OutlineGap2(a.outline, b.outline);
      if (gap2 >= kCloseMm2) continue;
      if (std::fabs(a.area - b.area) > kAreaPerMm * std::sqrt(gap2)) Drop(a.area < b.area ? a : b);
    }
  }
  // A touch whose every shaded beam passes through the others adds nothing: the crossing of
  // other touches' shadows. The smallest go first.
  {
    std::array<int, kMaxCandidates> order{};
    int count = 0;
    for (std::size_t i = 0; i < n && count < kMaxCandidates; ++i) {
      if (candidates[i].decision == kCandidateAccepted) order[count++] = static_cast<int>(i);
    }
    std::sort(order.begin(), order.begin() + count,
              [&](int a, int b) { return candidates[a].area < candidates[b].area; });
    std::array<ShadowEvidence::Disc, kMaxCandidates> others{};
    for (int i = 0; i < count; ++i) {
      Candidate& c = candidates[order[i]];
      int m = 0;
      for (int j = 0; j < count; ++j) {
        const Candidate& o = candidates[order[j]];
        if (j == i || o.decision != kCandidateAccepted) continue;
        others[m++] = {o.centre, TouchRadius(o) + kExplainSlackMm};
      }
      if (m == 0) continue;
      if (evidence.Explained({c.centre, TouchRadius(c)}, kExplainCoreMm,
                             std::span<const ShadowEvidence::Disc>(others.data(), m))) {
        Drop(c);
      }
    }
  }
  int marked = 0;
  for (Candidate& c : candidates) {
    if (c.decision != kCandidateAccepted) continue;
    if (marked == kMaxFrameTouches) {
      Drop(c);
      continue;
    }
    c.decision = kCandidateOutput;
    ++marked;
  }
  return marked;
}

TouchRecord RecordOf(const Candidate& c) {
  const auto quarter = [](float mm) {
    return static_cast<std::int16_t>(std::clamp(std::lround(4.0f * mm), -32768l, 32767l));
  };
  TouchRecord r;
  r.x = quarter(c.centre.x);
  r.y = quarter(c.centre.y);
  r.w = quarter(c.bounds.right - c.bounds.left);
  r.h = quarter(c.bounds.bottom - c.bounds.top);
  r.state = kTouchUnassigned;
  r.value = static_cast<std::int32_t>(c.area);
  const auto figure = [](int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
  r.extra = {figure(c.shadowFans), figure(c.litFans), figure(c.cuts[0] + c.cuts[1]),
             figure(static_cast<int>(c.path))};
  r.tag = c.outcode;
  return r;
}

}  // namespace ostrel
