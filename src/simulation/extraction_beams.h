// Every beam of an axis, whatever its fan, in the order in which it passes across the frame:
// the beams that pass near a point are found with one search instead of a walk through the
// fans. Taken together the beams of an axis lie a millimetre or two apart across most of the
// frame, so what they say at a point (the nearest lit beams on either side, the shaded ones
// between) places a touch far more tightly than any single fan does. Sized once per layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/extraction_geometry.h"

namespace ostrel {

// A beam that passes near a point, and how far across the axis from it (positive: at a
// larger across value).
struct NearBeam {
  std::uint16_t beam = 0;
  float offset = 0;
};

// What the beams of one axis say at a point: the nearest lit beams on either side and the
// blocked beams between them.
struct AxisShadow {
  int blocked = 0;       // blocked beams between the two lit ones
  bool lowLit = false;   // a lit beam below the point was found within the reach
  bool highLit = false;  // and above it
  float litLow = 0;      // offsets of those lit beams (the reach when none was found)
  float litHigh = 0;
  float blockedLow = 0;  // offsets of the outermost blocked beams between them
  float blockedHigh = 0;
  bool anyBlocked = false;   // a blocked beam within the reach, between the lit ones or not
  float nearestBlocked = 0;  // the offset of the one closest to the point

  // The lit gap's and the blocked run's middles, averaged: where a touch that makes this
  // shadow has its middle, as an offset from the point.
  float Middle() const;
  // Half the width between the lit beams: no touch here is wider.
  float HalfGap() const { return (litHigh - litLow) / 2; }
};

class BeamLookup {
 public:
  // Sizes the tables for `model` (its beams are read, not kept).
  void Prepare(const BeamModel& model);

  // The beams of `axis` passing within `reach` millimetres across of p, as many as `out`
  // holds; returns how many were written. Near a lamp, where beams meet, the buffer may fill.
  int Near(int axis, OutlinePoint p, float reach, std::span<NearBeam> out) const;

  // The shadow the beams of `axis` cast at p, looked at within `reach`.
  AxisShadow ShadowAt(const BlockedBeams& blocked, int axis, OutlinePoint p, float reach) const;

  // The distance across from p to the nearest lit beam of either axis, at most `reach`.
  float LitClearance(const BlockedBeams& blocked, OutlinePoint p, float reach) const;

  const AxisLine& Line(int beam) const { return lines_[beam]; }
  int BeamCount() const { return static_cast<int>(lines_.size()); }
  int FirstBeam(int axis) const { return first_[axis]; }
  int EndBeam(int axis) const { return first_[axis + 1]; }

  // Most beams a look-up around a point gathers.
  static constexpr int kMostNear = 96;

 private:
  // A beam at a reference line: where it passes there, and its line.
  struct Entry {
    float at = 0;
    AxisLine line;
    std::uint16_t beam = 0;
  };
  struct Axis {
    float step = 0;   // between reference lines along the axis
    float slack = 0;  // how far a beam strays across between its reference line and a point
    int references = 0;
    int beams = 0;
    std::vector<Entry> entries;  // references x beams, by where they pass, ascending
    // Per reference line and stretch of kBucketMm across: the first entry at or past it.
    float acrossMin = 0;
    int buckets = 0;
    std::vector<std::uint16_t> firstInBucket;
  };
  // The stretch of the beams of one reference line that may pass within `reach` of p: from
  // `begin` up to the first entry past `hi` (or `end`).
  struct Window {
    const Entry* begin = nullptr;
    const Entry* end = nullptr;
    float hi = 0;
    float along = 0;
    float across = 0;
  };
  Window Around(int axis, OutlinePoint p, float reach) const;

  std::array<Axis, 2> axes_;
  std::array<int, 3> first_{};
  std::vector<AxisLine> lines_;
};

}  // namespace ostrel
