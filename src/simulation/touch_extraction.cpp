/*
 * Locates the touches of one frame from its blocked beams. Extract builds shadow segments from the
 * blocked marks and levels, wraps them in evidence, and runs up to kMaxPasses path-search passes;
 * each successful pass commits its candidates and consumes their segments. Finalise then marks the
 * output, twins are resolved, and the output candidates are copied out. The per-run tables live
 * behind t_ and are prepared again when the model changes. previousTouches carries to the next
 * frame: it decides whether tracker hints count and whether a sparse frame is skipped. Reset
 * forgets it.
 */
#include "simulation/touch_extraction.h"

#include <algorithm>

#include "simulation/extraction_beams.h"
#include "simulation/extraction_candidates.h"
#include "simulation/extraction_estimate.h"
#include "simulation/extraction_evidence.h"
#include "simulation/extraction_fans.h"
#include "simulation/extraction_paths.h"
#include "simulation/extraction_segments.h"
#include "simulation/extraction_twins.h"

namespace ostrel {

namespace {

// Upper bound on passes in one frame, however many misses are allowed.
constexpr int kMaxPasses = 10;
// Passes stop when no more than this many segments are left unconsumed; a frame with no
// more than this many segments is not looked at.
constexpr int kFewSegments = 4;
// Below this estimate on both axes, three fruitless passes in a row end the extraction.
constexpr int kManyTouches = 4;
constexpr int kFewTouchesMisses = 3;

}  // namespace

struct ShadowTouchExtraction::Tables {
  FanIndex fans;
  BeamLookup beams;
  ShadowSegments segments;
  PathTables paths;
  TouchCountEstimate estimate;
  CandidateTable candidates;
  // One flag per hint, cleared each frame, marking hints a pass has taken up.
  std::array<bool, kMaxFrameTouches> hintUsed{};
  ExtractionFrameReport report;
  // Touches marked for output in the last frame, capped at kMaxIdentities.
  int previousTouches = 0;
  bool prepared = false;
};

ShadowTouchExtraction::ShadowTouchExtraction() : t_(std::make_unique<Tables>()) {}
ShadowTouchExtraction::~ShadowTouchExtraction() = default;

void ShadowTouchExtraction::Reset() {
  t_->prepared = false;
  t_->previousTouches = 0;
  t_->report = {};
  t_->candidates.Clear();
}

const ExtractionFrameReport& ShadowTouchExtraction::LastFrame() const {
  return t_->report;
}

std::span<const Candidate> ShadowTouchExtraction::LastCandidates() const {
  return t_->candidates.All();
}

int ShadowTouchExtraction::PreviousTouches() const {
  return t_->previousTouches;
}

void ShadowTouchExtraction::Extract(const ExtractionInput& in, ExtractionOutput& out) {
  Tables& t = *t_;
  // The output and report are cleared first, so every early return leaves a frame with no touches.
  out.count = 0;
  t.report = {};
  t.candidates.Clear();
  const BeamModel& model = in.model;
  if (model.Empty()) {
    in.blocked.ClearMarks();
    t.previousTouches = 0;
    return;
  }
  // A new run may bring another layout in the same place.
  if (!t.prepared || !t.fans.PreparedFor(model)) {
    t.fans.Prepare(model);
    t.beams.Prepare(model);
    t.segments.Prepare(model);
    t.paths.Prepare(model);
    t.prepared = true;
  }
  // The tracker's predictions count only after a frame that found touches.
  const std::span<const TouchHint> hints =
      t.previousTouches > 0
          ? in.hints.first(std::min<std::size_t>(in.hints.size(), kMaxFrameTouches))
          : std::span<const TouchHint>();
  const int previous = t.previousTouches;
  t.previousTouches = 0;

  const bool pooled = t.segments.Build(model, in.blocked, in.levels);
  t.report.segments = t.segments.Total();
  // A full segment pool ends the frame with no touches and previousTouches at 0.
  if (!pooled) {
    t.report.poolFull = true;
    return;
  }
  const int total = t.segments.Total();
  // After a frame without touches, both axes need at least two blocked beams; tracked touches
  // bypass that check.
  if (total == 0 || (previous == 0 && (in.blocked.BlockedCount(kScanX) <= 1 ||
                                       in.blocked.BlockedCount(kScanY) <= 1))) {
    t.report.quiet = true;
    return;
  }

  const ShadowEvidence evidence(model, in.blocked, t.fans, t.beams, t.segments);
  ++t.paths.frame;
  ExtractionPaths paths(evidence, t.segments, t.candidates, t.paths);
  std::fill(t.hintUsed.begin(), t.hintUsed.end(), false);
  const std::span<bool> used(t.hintUsed.data(), hints.size());

  if (total > kFewSegments) {
    const std::array<int, kFanDirections> estimates = t.estimate.Estimate(model, t.segments);
    const int xTouches = std::max(estimates[kFanXArriving], estimates[kFanXLeaving]);
    const int yTouches = std::max(estimates[kFanYLeaving], estimates[kFanYArriving]);
    // With estimates of x 2 and y 3, both below 4, three misses end the passes; with x 5 and y 2,
    // five do.
    const int missLimit = xTouches < kManyTouches && yTouches < kManyTouches
                              ? kFewTouchesMisses
                              : std::max(xTouches, yTouches);
    t.report.estimates = estimates;
    t.report.missLimit = missLimit;

    int misses = 0;
    int pair = 0;
    bool hintsTried = false;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      if (t.segments.Remaining() <= kFewSegments || misses >= missLimit) break;
      const int first = t.candidates.Count();
      PassOutcome outcome;
      // Only the first pass may take the single-touch path, and hints are tried once. The general
      // pass's last argument turns true when one more accepted candidate would reach the larger
      // estimate, for example 2 accepted against an estimate of 3.
      if (pass == 0 && paths.OneTouchOnly(estimates)) {
        outcome = paths.SingleTouch();
      } else if (!hintsTried && !hints.empty()) {
        hintsTried = true;
        outcome = paths.AroundHints(hints, used);
      } else {
        int accepted = 0;
        for (int i = 0; i < first; ++i) {
          if (t.candidates[i].decision == kCandidateAccepted) ++accepted;
        }
        outcome = paths.General(pair, hints, used, accepted + 1 >= std::max(xTouches, yTouches));
      }
      ++t.report.passes;
      if (outcome == PassOutcome::kFailed) break;
      if (outcome == PassOutcome::kMissed) {
        ++misses;
        ++t.report.misses;
        // A miss moves the general passes on to the next direction pair, wrapping around
        // kDirectionPairs.
        pair = (pair + 1) % static_cast<int>(kDirectionPairs.size());
      } else {
        misses = 0;
        const int end = t.candidates.Count();
        CommitPass(t.candidates.Range(first, end), used);
        paths.ConsumeFor(first, end);
      }
      t.segments.ReleaseClaims();
    }
  }

  t.report.candidates = t.candidates.Count();
  for (const Candidate& c : t.candidates.All()) {
    if (c.decision == kCandidateAccepted) ++t.report.accepted;
  }
  // Copying stops at kMaxFrameTouches, but previousTouches counts every marked candidate up to
  // kMaxIdentities.
  const int marked = Finalise(t.candidates.All(), hints, evidence);
  t.report.twinsExchanged = ResolveTwins(t.candidates.All(), evidence);
  t.report.output = marked;
  for (const Candidate& c : t.candidates.All()) {
    if (c.decision != kCandidateOutput || out.count == kMaxFrameTouches) continue;
    out.touches[out.count] = RecordOf(c);
    out.outlines[out.count] = c.outline;
    ++out.count;
  }
  t.previousTouches = std::min(marked, kMaxIdentities);
}

// Clears the blocked marks and reports no touches, as an empty model does.
void UnbuiltTouchExtraction::Extract(const ExtractionInput& in, ExtractionOutput& out) {
  in.blocked.ClearMarks();
  out.count = 0;
}

}  // namespace ostrel
