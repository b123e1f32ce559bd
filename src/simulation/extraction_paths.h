// The three ways a pass of the touch extraction looks for touches: a lone touch from the
// overall shadow bounds, the tracker's predicted touches, and pairs of segments of an X and a
// Y direction. Each adds candidates to the frame's table and claims the segments they lie
// against, so that one pass does not find a touch twice.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "simulation/extraction_candidates.h"
#include "simulation/extraction_evidence.h"
#include "simulation/extraction_segments.h"

namespace ostrel {

enum class PassOutcome {
  kFound,   // at least one candidate
  kMissed,  // nothing this time; another pass may look elsewhere
  kFailed,  // no room for another candidate: the extraction ends
};

// The direction pairs (an X direction, a Y direction) that the general path takes in turn.
inline constexpr std::array<std::array<int, 2>, 4> kDirectionPairs{
    {{kFanXArriving, kFanYLeaving},
     {kFanXLeaving, kFanYLeaving},
     {kFanXLeaving, kFanYArriving},
     {kFanXArriving, kFanYArriving}}};

class ExtractionPaths {
 public:
  ExtractionPaths(const ShadowEvidence& evidence, ShadowSegments& segments, CandidateTable& table)
      : evidence_(evidence), segments_(segments), table_(table) {}

  // Whether the shadows can only be one touch: no direction sees more than one and no fan
  // holds two segments.
  bool OneTouchOnly(const std::array<int, kFanDirections>& estimates) const;

  PassOutcome SingleTouch();
  // One candidate per unused hint that the shadows hold.
  PassOutcome AroundHints(std::span<const TouchHint> hints, std::span<const bool> used);
  // Pairs the free segments of one direction pair. When `lastTouch` and a single touch is
  // found near an unused hint, its outline is rebuilt around that hint.
  PassOutcome General(int pair, std::span<const TouchHint> hints, std::span<const bool> used,
                      bool lastTouch);

  // Consumes every segment that lies against a candidate of [first, end).
  void ConsumeFor(int first, int end);

 private:
  void Claim(const Candidate& c);
  // Whether a segment lies against a candidate's bounding rectangle: its band holds the
  // rectangle's middle. A band that only clips the rectangle shades another touch.
  bool LiesAgainst(int segment, const AreaRect& r) const;
  // Whether p lies inside a candidate of this frame that is still in the running.
  bool Found(OutlinePoint p) const;
  // A seed segment paired with the best of the other direction's segments; false when no
  // pair is borne out.
  bool BestPair(int seed, int otherDirection, Candidate& best) const;
  void RebuildAroundHint(Candidate& c, std::span<const TouchHint> hints,
                         std::span<const bool> used) const;

  const ShadowEvidence& evidence_;
  ShadowSegments& segments_;
  CandidateTable& table_;
  std::array<std::uint16_t, kSegmentPoolSize> seeds_{};
};

}  // namespace ostrel
