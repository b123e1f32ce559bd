// What the shadows of a frame say about a place: an outline cut down to the shadow bands
// that hold it, and how the fans through a point see that point.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <span>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/extraction_fans.h"
#include "simulation/extraction_geometry.h"
#include "simulation/extraction_segments.h"

namespace ostrel {

// Fans whose bounds a touch's centre is fitted to.
inline constexpr int kMaxCentreFans = 64;

// How a touch's centre was found.
enum class FitQuality : int {
  kNone = 0,     // the shadows disagree: the outline's centroid
  kHalfway = 1,  // halfway between the bounds of its edges, without one radius for all
  kRadius = 2,   // a touch of one radius fits every fan
};

struct CentreFit {
  OutlinePoint centre;
  FitQuality quality = FitQuality::kNone;
  float smallest = 0;  // half the widest shaded run: no touch there is smaller
  float largest = 0;   // with kRadius: the radii the shadows allow reach up to this
};

// How the fans through one point see it, per direction.
struct PointView {
  std::array<std::uint8_t, kFanDirections> shadow{};   // a beam next to it is blocked
  std::array<std::uint8_t, kFanDirections> lit{};      // a lit beam passes close by
  std::array<std::uint8_t, kFanDirections> between{};  // lit beams on both sides, further off

  int Shadow() const { return shadow[0] + shadow[1] + shadow[2] + shadow[3]; }
  int Lit() const { return lit[0] + lit[1] + lit[2] + lit[3]; }
  // Directions whose fans pass the point without one of them in shadow there.
  int BlindDirections() const;
};

// Fans whose bands cut an outline, per axis.
using CutCounts = std::array<int, 2>;

class ShadowEvidence {
 public:
  ShadowEvidence(const BeamModel& model, const BlockedBeams& blocked, const FanIndex& fans,
                 const ShadowSegments& segments)
      : model_(model), blocked_(blocked), fans_(fans), segments_(segments) {}

  // Cuts the outline by the band of every fan's segment that holds `anchor`. A touch that
  // holds the anchor lies inside every such band, so these cuts never take from it. Counts
  // the bands that hold the outline, or only those that changed it.
  void CutAt(Outline& outline, OutlinePoint anchor, CutCounts& used,
             bool countChangesOnly = false) const;
  // Cuts the outline by every fan that has a single segment against it; counts the cuts that
  // changed it.
  void CutBySingles(Outline& outline, CutCounts& used) const;
  // All three: at the anchor, again at the centre that gives, then by the single segments.
  void CutDown(Outline& outline, OutlinePoint anchor, CutCounts& used) const;

  // The centre of the touch inside `outline` that holds `near`. In each fan the touch's near
  // edge lies between the lit line before its run and the run's first shaded beam, its far
  // edge between the run's last shaded beam and the lit line after it (or, in a fan it slips
  // through, both between two lit beams), and every fan sees the same radius: the centre is
  // where a touch of the radii the shadows allow fits them all.
  CentreFit TouchCentre(const Outline& outline, OutlinePoint near) const;

  // How the fans through p see it; a lit beam within `reach` millimetres counts against it.
  // Stops counting once more than `litLimit` fans have.
  PointView View(OutlinePoint p, float reach, int litLimit = INT_MAX) const;

  // A touch as a disc, for Explained.
  struct Disc {
    OutlinePoint centre;
    float radius = 0;
  };
  // Whether every blocked beam through the core of the disc (its radius less `core`) also
  // passes through one of `others`, so that this touch adds nothing to them.
  bool Explained(const Disc& disc, float core, std::span<const Disc> others) const;

  const BeamModel& Model() const { return model_; }
  const FanIndex& Fans() const { return fans_; }
  const ShadowSegments& Segments() const { return segments_; }

 private:
  Cut CutByBand(Outline& outline, int segment) const;

  const BeamModel& model_;
  const BlockedBeams& blocked_;
  const FanIndex& fans_;
  const ShadowSegments& segments_;
};

}  // namespace ostrel
