#include "simulation/simulation_view.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr float kRawMax = 32767.0f;
// The zoom stops where a frame would shrink to a dot or a lamp pitch fill many screens.
constexpr float kMinScale = 1.0f / 1024.0f;
constexpr float kMaxScale = 1024.0f;
// Recorded outlines may hold any float: pixels are held to a range the painter can take.
constexpr double kPixelLimit = 100000.0;

int Pixel(int origin, float scale, float mm) {
  double v = std::trunc(static_cast<double>(scale) * static_cast<double>(mm));
  if (!std::isfinite(v)) v = 0.0;
  return origin + static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

float BaseScale(int screenWidth, const BeamModel& model) {
  if (model.Xsize() <= 0) return 1.0f;
  return static_cast<float>(screenWidth - SimulationView::kScaleMargin) /
         static_cast<float>(model.Xsize());
}

}  // namespace

OutlinePoint ReportedPointMm(const BeamModel& model, const ReportedPoint& point) {
  const auto axisMm = [&](int axis, std::int32_t raw) {
    const ScanAxis& a = model.Axis(axis);
    const float span = kLampPitchMm * static_cast<float>(a.lampCount - 1);
    return static_cast<float>(a.borderStart) + span * static_cast<float>(raw) / kRawMax;
  };
  return {axisMm(kScanX, point.x), axisMm(kScanY, point.y)};
}

SimulationView SimulationView::ForRun(int screenWidth, const BeamModel& model) {
  SimulationView v;
  v.scale = BaseScale(screenWidth, model);
  return v;
}

void SimulationView::Move(ViewKey key) {
  switch (key) {
    case ViewKey::kLeft:
      originX -= kArrowStep;
      break;
    case ViewKey::kRight:
      originX += kArrowStep;
      break;
    case ViewKey::kUp:
      originY -= kArrowStep;
      break;
    case ViewKey::kDown:
      originY += kArrowStep;
      break;
  }
  // Far enough to look at any corner of any frame; no further, so the sums stay small.
  originX = std::clamp(originX, -static_cast<int>(kPixelLimit), static_cast<int>(kPixelLimit));
  originY = std::clamp(originY, -static_cast<int>(kPixelLimit), static_cast<int>(kPixelLimit));
}

void SimulationView::Zoom(bool forward) {
  const float next = forward ? scale * 2.0f : scale / 2.0f;
  if (next >= kMinScale && next <= kMaxScale) scale = next;
}

int SimulationView::X(float mm) const {
  return Pixel(originX, scale, mm);
}

int SimulationView::Y(float mm) const {
  return Pixel(originY, scale, mm);
}

}  // namespace ostrel
