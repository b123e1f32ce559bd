// FrameGeometry: the frame's glass as a finger meets it, in millimetres of the frame's own
// coordinates: X lamp n at x = n × 8.5 + BX1, Y lamp n at y = n × 8.5 + BY1. Built from the
// same figures the tool reads (lamp totals, cut lamps, corner widths).
#pragma once

#include <cstdint>

#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

inline constexpr double kLampPitchMm = 8.5;
// Raw touch coordinates run from 0 at lamp 0 to this at the last lamp of the axis.
inline constexpr int kRawMax = 32767;

struct GlassPoint {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const GlassPoint&) const = default;
};

// A point in raw frame units (0..kRawMax on each axis), before any calibration.
struct RawPoint {
  double x = 0.0;
  double y = 0.0;
};

struct FrameGeometry {
  int xLamps = 0;
  int yLamps = 0;
  int xCutStart = 0;
  int xCutEnd = 0;
  int yCutStart = 0;
  int yCutEnd = 0;
  double bx1 = 0.0;  // border before lamp 0 of X (XCornerStart), mm
  double bx2 = 0.0;
  double by1 = 0.0;
  double by2 = 0.0;

  static FrameGeometry Of(const FrameProfile& profile);

  double LampX(int n) const { return n * kLampPitchMm + bx1; }
  double LampY(int n) const { return n * kLampPitchMm + by1; }
  // The outline, borders included: (lamps − 1) × 8.5 + both borders.
  double Width() const;
  double Height() const;
  // The frame sees a finger whose centre lies between its first and last uncut lamp on both
  // axes; beyond them no beam runs.
  bool Senses(GlassPoint p) const;
  // Raw position over lamp 0 .. lamp N − 1 of each axis, clamped to 0..kRawMax.
  RawPoint ToRaw(GlassPoint p) const;
  // Raw units per millimetre of each axis (0 for an axis with fewer than two lamps).
  double RawPerMmX() const;
  double RawPerMmY() const;
};

}  // namespace ostrel::vf
