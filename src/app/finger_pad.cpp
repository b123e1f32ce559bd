/*
 * Maps between the frame's millimetre geometry and picture pixels, using one uniform scale and an
 * origin that centres the frame in the picture.
 */
#include "app/finger_pad.h"

#include <algorithm>

namespace ostrel {

FingerPad::FingerPad(const vf::FrameGeometry& geometry, int width, int height, int margin)
    : geometry_(geometry) {
  const double w = geometry.Width();
  const double h = geometry.Height();
  const double roomW = width - 2.0 * margin;
  const double roomH = height - 2.0 * margin;
  // When the frame or the room has no size, the scale and the origin stay 0.
  if (w <= 0 || h <= 0 || roomW <= 0 || roomH <= 0) return;
  // The tighter fit wins. For example, a 400×300 mm frame in a 212×212 picture with margin 6 has
  // 200×200 of room, so the scale is min(0.5, 0.667) = 0.5 and the origin is (6, 31).
  scale_ = std::min(roomW / w, roomH / h);
  originX_ = (width - w * scale_) / 2.0;
  originY_ = (height - h * scale_) / 2.0;
}

PadRect FingerPad::Outline() const {
  return {originX_, originY_, geometry_.Width() * scale_, geometry_.Height() * scale_};
}

PadRect FingerPad::SensedArea() const {
  const vf::FrameGeometry& g = geometry_;
  const double x0 = g.LampX(g.xCutStart);
  const double x1 = g.LampX(g.xLamps - g.xCutEnd - 1);
  const double y0 = g.LampY(g.yCutStart);
  const double y1 = g.LampY(g.yLamps - g.yCutEnd - 1);
  // Spans the first and the last uncut lamp positions; a span that would be negative is shown as
  // zero.
  return {originX_ + x0 * scale_, originY_ + y0 * scale_, std::max(x1 - x0, 0.0) * scale_,
          std::max(y1 - y0, 0.0) * scale_};
}

vf::GlassPoint FingerPad::ToGlass(double px, double py) const {
  // A zero scale would divide by zero, so the default point is returned instead.
  if (scale_ <= 0) return {};
  return {(px - originX_) / scale_, (py - originY_) / scale_};
}

void FingerPad::ToPad(vf::GlassPoint p, double& px, double& py) const {
  px = originX_ + p.x * scale_;
  py = originY_ + p.y * scale_;
}

}  // namespace ostrel
