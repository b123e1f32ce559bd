/*
 * Converts the profile's lamp counts, cuts and corner widths into millimetre geometry, and turns
 * glass positions in millimetres into raw units spread evenly from lamp 0 to the last lamp of each
 * axis.
 */
#include "virtualframe/frame_geometry.h"

#include <algorithm>

namespace ostrel::vf {

namespace {

double RawPerMm(int lamps) {
  // With fewer than two lamps there is no span to divide by, so 0 comes back. 101 lamps span 850
  // mm, giving 32767 / 850 ≈ 38.5 raw units per mm.
  return lamps < 2 ? 0.0 : kRawMax / ((lamps - 1) * kLampPitchMm);
}

double ToRawAxis(double mm, double firstLampMm, int lamps) {
  const double v = (mm - firstLampMm) * RawPerMm(lamps);
  // Positions in the border before lamp 0 clamp to 0, and those past the last lamp clamp to
  // kRawMax.
  return std::clamp(v, 0.0, static_cast<double>(kRawMax));
}

}  // namespace

FrameGeometry FrameGeometry::Of(const FrameProfile& p) {
  FrameGeometry g;
  g.xLamps = p.xLampCount;
  g.yLamps = p.yLampCount;
  g.xCutStart = p.edge.xCutStart;
  g.xCutEnd = p.edge.xCutEnd;
  g.yCutStart = p.edge.yCutStart;
  g.yCutEnd = p.edge.yCutEnd;
  g.bx1 = p.edge.xCornerStart;
  g.bx2 = p.edge.xCornerEnd;
  g.by1 = p.edge.yCornerStart;
  g.by2 = p.edge.yCornerEnd;
  return g;
}

double FrameGeometry::Width() const {
  return std::max(xLamps - 1, 0) * kLampPitchMm + bx1 + bx2;
}

double FrameGeometry::Height() const {
  return std::max(yLamps - 1, 0) * kLampPitchMm + by1 + by2;
}

bool FrameGeometry::Senses(GlassPoint p) const {
  const int xFirst = xCutStart;
  const int xLast = xLamps - xCutEnd - 1;
  const int yFirst = yCutStart;
  const int yLast = yLamps - yCutEnd - 1;
  // At least two uncut lamps are needed on each axis. For example, 10 lamps with one cut at each
  // end leave lamps 1 to 8.
  if (xLast <= xFirst || yLast <= yFirst) return false;
  return p.x >= LampX(xFirst) && p.x <= LampX(xLast) && p.y >= LampY(yFirst) && p.y <= LampY(yLast);
}

RawPoint FrameGeometry::ToRaw(GlassPoint p) const {
  return {ToRawAxis(p.x, bx1, xLamps), ToRawAxis(p.y, by1, yLamps)};
}

double FrameGeometry::RawPerMmX() const {
  return RawPerMm(xLamps);
}

double FrameGeometry::RawPerMmY() const {
  return RawPerMm(yLamps);
}

}  // namespace ostrel::vf
