// Candidate touches of one frame: their outlines (from two shadow segments or around a hint),
// how well the fans through their centres bear them out, the commit rule of a pass and the
// final choice of the touches that are output.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "simulation/beam_model.h"
#include "simulation/extraction_evidence.h"
#include "simulation/touch_extraction.h"
#include "simulation/touch_record.h"

namespace ostrel {

inline constexpr int kMaxCandidates = 32;
// The score of a candidate not yet assessed; lower is better.
inline constexpr std::int64_t kUnscored = std::int64_t{1} << 31;
// A candidate scoring above this is doubtful: it is kept only when the commit rule allows.
inline constexpr std::int64_t kDoubtfulScore = 100;

enum CandidateDecision : int {
  kCandidateDropped = -2,
  kCandidateRejected = -1,
  kCandidateUndecided = 0,
  kCandidateAccepted = 1,
  kCandidateOutput = 2,
};

// How a candidate was found; also the last of a touch's extra figures.
enum class CandidatePath : int {
  kSingle = 1,   // one touch from the overall shadow bounds
  kHint = 2,     // around the tracker's prediction
  kGeneral = 3,  // two segments paired
};

struct Candidate {
  Outline outline;
  AreaRect bounds;
  OutlinePoint centre;
  float area = 0;
  int outcode = 16;
  std::int64_t score = kUnscored;
  float ratio = 0;  // of the fans through the centre, the share that has a lit beam there
  int decision = kCandidateUndecided;
  int hint = -1;  // the hint it was built around
  CandidatePath path = CandidatePath::kGeneral;
  int shadowFans = 0;  // fans through the centre that are in shadow there
  int litFans = 0;
  CutCounts cuts{};  // bands that shaped the outline, per axis
  CentreFit fit;     // how the centre was found
};

// The candidates of one frame, in the order they were found.
class CandidateTable {
 public:
  void Clear() { count_ = 0; }
  bool Full() const { return count_ == kMaxCandidates; }
  int Count() const { return count_; }
  // A fresh candidate at the end; the table must not be full.
  Candidate& Add() {
    items_[count_] = Candidate{};
    return items_[count_++];
  }
  void RemoveLast() { --count_; }
  Candidate& operator[](int i) { return items_[i]; }
  const Candidate& operator[](int i) const { return items_[i]; }
  std::span<Candidate> Range(int first, int end) {
    return std::span<Candidate>(items_).subspan(first, end - first);
  }
  std::span<Candidate> All() { return Range(0, count_); }

 private:
  std::array<Candidate, kMaxCandidates> items_{};
  int count_ = 0;
};

// The quadrilateral between the boundary lines of an X segment and a Y segment: left with
// left, left with right, right with right, right with left.
Outline PairOutline(const ShadowSegment& x, const ShadowSegment& y);

// The margin around a hint: 25 mm for a hint well inside the frame when there are at least
// six hints, 18 mm otherwise.
float HintMargin(const TouchHint& hint, int hintCount, const AreaRect& shrunk);
// The rectangle around a hint, its centre and extent held to the inner area.
Outline HintOutline(const TouchHint& hint, int hintCount, const BeamModel& model);

// Keeps the part of an outline inside the rectangle; false when nothing is left.
bool LimitOutline(Outline& outline, const AreaRect& area);

// The radius of a candidate's touch: the middle of what its shadows allow, held to a finger's
// range, or a middling finger's when they disagree.
float TouchRadius(const Candidate& c);

// Fills the figures of a candidate from its outline and the fans through its centre; the
// shaded beams that pass through `others` may be theirs alone.
void Assess(Candidate& c, const ShadowEvidence& evidence,
            std::span<const ShadowEvidence::Disc> others = {});

// The disc a candidate's touch shades.
ShadowEvidence::Disc DiscOf(const Candidate& c);

// Whether one beam may pass through both discs: the beams of an axis lean a little, so two
// touches side by side along it, even far apart, share some.
bool MayShare(const BeamModel& model, const ShadowEvidence::Disc& a, const ShadowEvidence::Disc& b);

// Assesses again each of `refit` that shares shadows with another of `refit` or `context`,
// leaving the shared beams to the others: two touches side by side cast one wide shadow,
// whose middle is neither of theirs.
void RefitShared(std::span<Candidate*> refit, std::span<const Candidate* const> context,
                 const ShadowEvidence& evidence);
// The same for candidates assessed already with `assumed` standing in for the others
// (assumed[i] for refit[i]): only those whose neighbours turned out elsewhere are assessed
// again.
void RefitMoved(std::span<Candidate*> refit, std::span<const ShadowEvidence::Disc> assumed,
                std::span<const Candidate* const> context, const ShadowEvidence& evidence);

// The commit rule for the candidates of one pass: the doubtful ones that are much smaller
// than the pass's largest, or small and mostly lit, are rejected, the others accepted. An
// accepted candidate of a good score marks its hint used.
void CommitPass(std::span<Candidate> pass, std::span<bool> hintUsed);

// Marks the accepted candidates for output or drops them; returns how many are marked.
int Finalise(std::span<Candidate> candidates, std::span<const TouchHint> hints,
             const ShadowEvidence& evidence);

// A touch record of a candidate marked for output.
TouchRecord RecordOf(const Candidate& c);

}  // namespace ostrel
