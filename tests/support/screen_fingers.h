// Fingers placed by where the screen shows something: the glass point that an uncalibrated
// virtual frame reports at a screen pixel, through its rotation and mirror.
#pragma once

#include <utility>

#include "virtualframe/virtual_frame.h"

namespace ostrel::testing {

// The frame's mapping is affine while its calibration is the factory one, so three reported
// points give its inverse. `width` × `height` is the screen the reports are scaled to.
inline vf::GlassPoint GlassAtPixel(const vf::VirtualFrame& frame, double px, double py, int width,
                                   int height) {
  const vf::FrameGeometry g = frame.Geometry();
  const vf::GlassPoint c{(g.LampX(g.xCutStart) + g.LampX(g.xLamps - g.xCutEnd - 1)) / 2,
                         (g.LampY(g.yCutStart) + g.LampY(g.yLamps - g.yCutEnd - 1)) / 2};
  const auto pixel = [&](vf::GlassPoint p) {
    const vf::ReportedPoint r = frame.ReportedAt(p).value();
    return std::pair{r.x * double(width) / 32768, r.y * double(height) / 32768};
  };
  constexpr double d = 100;
  const auto [x0, y0] = pixel(c);
  const auto [x1, y1] = pixel({c.x + d, c.y});
  const auto [x2, y2] = pixel({c.x, c.y + d});
  const double a = (x1 - x0) / d, b = (x2 - x0) / d, e = (y1 - y0) / d, f = (y2 - y0) / d;
  const double det = a * f - b * e;
  const double dx = px - x0, dy = py - y0;
  return {c.x + (f * dx - b * dy) / det, c.y + (-e * dx + a * dy) / det};
}

}  // namespace ostrel::testing
