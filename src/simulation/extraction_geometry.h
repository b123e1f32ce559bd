// Plane geometry of the touch extraction, in the frame's millimetres: the lines that bound
// shadows, their crossings, convex outlines cut by such lines, and outline figures. Fixed
// sizes only; nothing here allocates.
#pragma once

#include <cstdint>

#include "simulation/beam_model.h"
#include "simulation/touch_extraction.h"

namespace ostrel {

// A line of one axis in the beam model's form: an X line is x = start + slope * y, a Y line
// y = start + slope * x. "Across" is the coordinate the line gives (x for X), "along" the
// other one.
struct AxisLine {
  float start = 0;
  float slope = 0;

  float At(float along) const { return start + slope * along; }
};

inline AxisLine LineOf(const Beam& b) {
  return {b.start, b.slope};
}

inline float Across(int axis, OutlinePoint p) {
  return axis == kScanX ? p.x : p.y;
}
inline float Along(int axis, OutlinePoint p) {
  return axis == kScanX ? p.y : p.x;
}
// How far p lies on the far side of the line (positive: larger across value).
inline float SideOf(int axis, const AxisLine& line, OutlinePoint p) {
  return Across(axis, p) - line.At(Along(axis, p));
}

// Where an X line and a Y line cross. Beams are within a few degrees of their axis, so the
// two are never parallel.
OutlinePoint Crossing(const AxisLine& xLine, const AxisLine& yLine);

enum class Cut {
  kNothing,  // the outline lies wholly on the kept side
  kCut,
  kRefused,  // nothing would be left, or more points than an outline holds: unchanged
};

// Keeps the part of a convex outline on one side of `line`: at or above it (across values
// not below the line) when `keepAbove`, at or below it otherwise.
Cut CutOutline(Outline& outline, int axis, const AxisLine& line, bool keepAbove);
// The same from `in` into `out`; `out` is written only on kCut.
Cut CutOutline(const Outline& in, Outline& out, int axis, const AxisLine& line, bool keepAbove);

// Keeps the band between `low` and `high` (at or above low, at or below high); unchanged
// when the band misses the outline.
Cut CutBand(Outline& outline, int axis, const AxisLine& low, const AxisLine& high);

// Shoelace area; the length for two points, 1 for a single point, 0 for none.
float OutlineArea(const Outline& outline);
// Centroid of the polygon (the mean of the points when it has no area).
OutlinePoint OutlineCentre(const Outline& outline);
AreaRect OutlineBounds(const Outline& outline);
// Whether p lies inside (or on) a convex outline of at least three points, either winding.
bool InsideOutline(const Outline& outline, OutlinePoint p);
Outline RectOutline(const AreaRect& r);
// Squared distance between two convex outlines (0 when they overlap).
float OutlineGap2(const Outline& a, const Outline& b);

// 16 inside `area`; otherwise 4 (x below it), 8 (x above), 1 (y below), 2 (y above) added.
int Outcode(OutlinePoint p, const AreaRect& area);

// Whether the band between two lines of `axis` (left at or below right) meets the rectangle.
bool BandMeetsRect(int axis, const AxisLine& left, const AxisLine& right, const AreaRect& r);

}  // namespace ostrel
