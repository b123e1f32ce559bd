// What the shadows of a frame say about a place: an outline cut down to the shadow bands
// that hold it, and how the fans through a point see that point.
#pragma once

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <span>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/extraction_beams.h"
#include "simulation/extraction_fans.h"
#include "simulation/extraction_geometry.h"
#include "simulation/extraction_segments.h"

namespace ostrel {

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
  // A touch as a disc: its middle and the radius within which it shades the beams.
  struct Disc {
    OutlinePoint centre;
    float radius = 0;

    bool Crosses(int axis, const AxisLine& line) const {
      return std::fabs(line.At(Along(axis, centre)) - Across(axis, centre)) < radius;
    }
  };

  ShadowEvidence(const BeamModel& model, const BlockedBeams& blocked, const FanIndex& fans,
                 const BeamLookup& beams, const ShadowSegments& segments)
      : model_(model), blocked_(blocked), fans_(fans), beams_(beams), segments_(segments) {}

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

  // The centre of the touch inside `outline` that holds `near` (extraction_fit.cpp). Every
  // beam within a finger's reach of `near` counts, whatever its fan: the touch leaves each lit
  // beam at least its radius away and passes within its radius of each blocked one, and both
  // axes see the same radius; the centre is where a touch of the radii the shadows allow fits
  // them all. A blocked beam that passes through one of `others` may be theirs alone and
  // bounds nothing of this touch; of a run wider than one touch (two side by side) only the
  // edge on the touch's side counts.
  CentreFit TouchCentre(const Outline& outline, OutlinePoint near,
                        std::span<const Disc> others = {}) const;

  // How the fans through p see it; a lit beam within `reach` millimetres counts against it.
  // Stops counting once more than `litLimit` fans have.
  PointView View(OutlinePoint p, float reach, int litLimit = INT_MAX) const;

  // Whether every blocked beam through the core of the disc (its radius less `core`) also
  // passes through one of `others`, so that this touch adds nothing to them.
  bool Explained(const Disc& disc, float core, std::span<const Disc> others) const;

  // A touch that the shadows around a point place: its radius, and how far the nearest lit
  // beam passes from its middle.
  struct SettledTouch {
    float radius = 5.0f;
    float clearance = 0;
  };
  // Moves p to the middle of the shadow it lies in, axis by axis, as all beams of each axis
  // together show it; false when p is in no shadow of one of the axes, or in one too narrow
  // for a finger.
  bool Settle(OutlinePoint& p, SettledTouch* touch = nullptr) const;
  // The distance from p to the nearest lit beam, up to `reach`: a touch whose middle is p
  // leaves every beam within its radius dark.
  float LitClearance(OutlinePoint p, float reach) const {
    return beams_.LitClearance(blocked_, p, reach);
  }
  // The blocked beams passing through the disc, as many as `out` holds; returns how many.
  int Support(const Disc& disc, std::span<std::uint16_t> out) const;

  const BeamModel& Model() const { return model_; }
  const BlockedBeams& Blocked() const { return blocked_; }
  const FanIndex& Fans() const { return fans_; }
  const BeamLookup& Beams() const { return beams_; }
  const ShadowSegments& Segments() const { return segments_; }

 private:
  Cut CutByBand(Outline& outline, int segment) const;

  const BeamModel& model_;
  const BlockedBeams& blocked_;
  const FanIndex& fans_;
  const BeamLookup& beams_;
  const ShadowSegments& segments_;
};

}  // namespace ostrel
