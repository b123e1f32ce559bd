// The three ways a pass of the touch extraction looks for touches: a lone touch from the
// overall shadow bounds, the tracker's predicted touches, and pairs of segments of an X and a
// Y direction. Each adds candidates to the frame's table and claims the segments they lie
// against, so that one pass does not find a touch twice.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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

// Working tables of the general path, sized once per layout.
class PathTables {
 public:
  void Prepare(const BeamModel& model);

  // The places a general pass has found before it chooses among them.
  static constexpr int kMostPlaces = 64;
  // Blocked beams a place keeps as its own evidence.
  static constexpr int kMostSupport = 48;
  struct Place {
    OutlinePoint at;   // where the shadows of both axes place a touch
    float radius = 0;  // the radius they give it
    int seed = -1;     // the segments whose quadrilateral holds it
    int partner = -1;
    Candidate candidate;  // once assessed
    bool assessed = false;
    bool dropped = false;  // its candidate is not borne out
    std::array<std::uint16_t, kMostSupport> support{};
    int supportCount = 0;
    float clearance = 0;
    bool chosen = false;
  };
  std::array<Place, kMostPlaces> places{};
  int placeCount = 0;
  // Per beam: how many chosen touches it passes through.
  std::vector<std::uint8_t> cover;
  // Where the other axis's blocked beams cross a seed's shadow.
  std::vector<float> crossings;
  // Per beam: the last pass that found a place it runs through.
  std::vector<std::uint32_t> placed;
  std::uint32_t pass = 0;
  // Per beam: the last frame in which a touch taken explained it, and how far the
  // candidate table has been looked at for that.
  std::vector<std::uint32_t> explained;
  std::uint32_t markedFrame = 0;
  int markedUpTo = 0;
  // Per segment: the last frame in which sweeping it found no place outside the touches taken.
  std::array<std::uint32_t, kSegmentPoolSize> barren{};
  std::uint32_t frame = 0;
};

class ExtractionPaths {
 public:
  ExtractionPaths(const ShadowEvidence& evidence, ShadowSegments& segments, CandidateTable& table,
                  PathTables& work)
      : evidence_(evidence), segments_(segments), table_(table), work_(work) {}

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
  // Whether a segment lies against a candidate's bounding rectangle: its whole run of shaded
  // beams crosses the rectangle's middle.
  bool LiesAgainst(int segment, const AreaRect& r) const;
  // Whether p lies inside a candidate of this frame that is still in the running.
  bool Found(OutlinePoint p) const;
  // Places along a seed's shadow where the other axis's beams cast one shadow with no lit
  // beam near its middle, with the radius of a touch there; returns how many were written.
  struct Spot {
    OutlinePoint at;
    float radius = 0;
  };
  int PlacesAlong(int seed, std::span<Spot> out) const;
  // Of the segments of `direction` whose bands hold p, the one whose band is narrowest
  // there; -1 when there is none.
  int NarrowestHolding(int direction, OutlinePoint p) const;
  // Whether every shaded beam of a seed runs through a place this pass has found or a touch
  // taken already.
  bool Explained(int seed) const;
  // Marks the beams of the touches taken since the last call.
  void MarkAccepted();
  // Whether a place lies within a few millimetres of one this pass has already found.
  bool AlreadyPlaced(OutlinePoint p) const;
  // The disc whose blocked beams are a candidate's evidence.
  ShadowEvidence::Disc SupportDisc(const Candidate& c) const;
  // Counts the beams of a disc in the cover table; with `add` false takes them out again.
  void Cover(const ShadowEvidence::Disc& disc, bool add);
  // Chooses among the pass's places those that explain blocked beams no other touch does.
  void Choose();
  // A place's candidate: the quadrilateral of its two segments cut down at the place, and
  // its figures; false when the shadows do not bear it out.
  bool AssessPlace(PathTables::Place& p);
  // Candidates from `first` on that share shadows with others are fitted again, the shared
  // beams left to the others (two touches on one line of shadow cast one wide shadow).
  void RefitNew(int first);
  // The candidates from `first` on, and the accepted ones before them.
  struct SinceFirst {
    std::array<Candidate*, kMaxCandidates> fresh{};
    std::array<const Candidate*, kMaxCandidates> accepted{};
    int freshCount = 0;
    int acceptedCount = 0;
  };
  SinceFirst SplitAt(int first);
  void RebuildAroundHint(Candidate& c, std::span<const TouchHint> hints,
                         std::span<const bool> used) const;

  const ShadowEvidence& evidence_;
  ShadowSegments& segments_;
  CandidateTable& table_;
  PathTables& work_;
  std::array<std::uint16_t, kSegmentPoolSize> seeds_{};
};

}  // namespace ostrel
