// FingerPad: the small picture of the frame in the virtual frame's window, where the mouse is
// a finger. It fits the frame's outline into the picture, keeping its proportions, and turns
// picture points into points on the glass and back.
#pragma once

#include "virtualframe/frame_geometry.h"

namespace ostrel {

struct PadRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

class FingerPad {
 public:
  // A picture of `width` × `height` pixels with `margin` pixels kept free on every side.
  FingerPad(const vf::FrameGeometry& geometry, int width, int height, int margin = 6);

  // Pixels per millimetre (0 when the frame or the picture has no size).
  double Scale() const { return scale_; }
  // The frame's outline, and the area whose fingers it sees, in picture pixels.
  PadRect Outline() const;
  PadRect SensedArea() const;
  vf::GlassPoint ToGlass(double px, double py) const;
  void ToPad(vf::GlassPoint p, double& px, double& py) const;

 private:
  vf::FrameGeometry geometry_;
  double scale_ = 0;
  double originX_ = 0;
  double originY_ = 0;
};

}  // namespace ostrel
