// Where the simulation page draws the frame: the view's origin and scale, moved by the arrow
// keys and zoomed by Ctrl and the wheel, and the frame's millimetres in pixels as the drawing
// rounds them.
#pragma once

#include "simulation/beam_model.h"
#include "simulation/scan_records.h"
#include "simulation/touch_extraction.h"

namespace ostrel {

// A reported point (0..32767 over the first to the last lamp of each axis) in millimetres of
// the frame: raw 0 at lamp 0, which lies at the border's width from the frame's edge.
OutlinePoint ReportedPointMm(const BeamModel& model, const ReportedPoint& point);

enum class ViewKey { kLeft, kRight, kUp, kDown };

struct SimulationView {
  static constexpr int kOriginX = 150;
  static constexpr int kOriginY = 50;
  // The screen width less this is what the frame's width is scaled to.
  static constexpr int kScaleMargin = 180;
  static constexpr int kArrowStep = 100;
  // The drawing's repaint area starts here; the controls stand left of it.
  static constexpr int kDrawingLeft = 140;

  int originX = kOriginX;
  int originY = kOriginY;
  float scale = 1.0f;  // pixels per millimetre

  // The view a run starts with on a screen `screenWidth` pixels wide.
  static SimulationView ForRun(int screenWidth, const BeamModel& model);

  // Left −100 in x, Right +100, Up −100 in y, Down +100.
  void Move(ViewKey key);
  // Forward doubles the scale, backward halves it (between 1/1024 and 1024 pixels per mm).
  void Zoom(bool forward);

  // Millimetres to pixels, truncated as the drawing does.
  int X(float mm) const;
  int Y(float mm) const;
};

}  // namespace ostrel
