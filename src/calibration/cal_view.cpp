/*
 * Supplies the finger's stability timer for the calibration views and a post-run check of how well
 * the samples fit an affine map. CalFinger is driven one tick at a time: Press and Lift reset the
 * timer, MoveTo updates the position, and Steady advances it by kCalTickMs while the pointer stays
 * near its reference point. AffineResiduals fits the targets' x and y separately by least squares
 * over all samples, then reports each sample's fitted-minus-target offset.
 */
#include "calibration/cal_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ostrel {

void CalFinger::Press(int px, int py) {
  down = true;
  // The reference starts at the press point, so the wait counts from there.
  x = refX = px;
  y = refY = py;
  stableMs = 0;
}

void CalFinger::Lift() {
  down = false;
  stableMs = 0;
}

bool CalFinger::Steady() {
  // Once reached, stableMs is no longer advanced or reset by moves.
  if (stableMs >= kCalStableMs) return true;
  // From a press, 40 still ticks bring stableMs from 0 to 800, and the 41st call returns true.
  if (std::abs(refX - x) <= kCalStableTolerance && std::abs(refY - y) <= kCalStableTolerance) {
    stableMs += kCalTickMs;
  } else {
    // A move beyond tolerance on either axis makes the current point the new reference.
    refX = x;
    refY = y;
    stableMs = 0;
  }
  return false;
}

int TargetResidual::Distance() const {
  return static_cast<int>(std::lround(std::hypot(dx, dy)));
}

namespace {

double Det3(const double m[3][3]) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Solves m · c = v by Cramer's rule; false when m is (nearly) singular.
bool Solve3(const double m[3][3], const double v[3], double c[3]) {
  const double det = Det3(m);
  double scale = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) scale = std::fmax(scale, std::fabs(m[i][j]));
  }
  // The threshold scales with the largest entry cubed, so the test does not depend on pixel
  // magnitudes; samples all on one line make det zero.
  if (scale == 0 || std::fabs(det) <= 1e-12 * scale * scale * scale) return false;
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) mk[i][j] = j == k ? v[i] : m[i][j];
    }
    c[k] = Det3(mk) / det;
  }
  return true;
}

}  // namespace

std::vector<TargetResidual> AffineResiduals(const std::vector<CalPointer>& samples,
                                            const std::vector<CalPointer>& targets) {
  const std::size_t n = std::min(samples.size(), targets.size());
  std::vector<TargetResidual> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    out[k].targetX = targets[k].x;
    out[k].targetY = targets[k].y;
  }
  // With fewer than three pairs only the target positions are filled, and measured stays false.
  if (n < 3) return out;

  // Normal equations of [sx sy 1] · (a b c) = t, once for each axis of the targets.
  double m[3][3] = {};
  double vx[3] = {};
  double vy[3] = {};
  for (std::size_t k = 0; k < n; ++k) {
    const double row[3] = {static_cast<double>(samples[k].x), static_cast<double>(samples[k].y),
                           1.0};
    for (int i = 0; i < 3; ++i) {
      // m sums the products of [sx sy 1] with itself; it is shared because both axes use the same
      // samples, while vx and vy take the target x and y.
      for (int j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
      vx[i] += row[i] * targets[k].x;
      vy[i] += row[i] * targets[k].y;
    }
  }
  double cx[3];
  double cy[3];
  // If either axis cannot be solved, no target is marked measured.
  if (!Solve3(m, vx, cx) || !Solve3(m, vy, cy)) return out;
  for (std::size_t k = 0; k < n; ++k) {
    const double sx = samples[k].x;
    const double sy = samples[k].y;
    const double fitX = cx[0] * sx + cx[1] * sy + cx[2];
    const double fitY = cy[0] * sx + cy[1] * sy + cy[2];
    out[k].measured = true;
    // Fit minus target, rounded; samples that are an exact affine image of their targets give 0
    // everywhere.
    out[k].dx = static_cast<int>(std::lround(fitX - targets[k].x));
    out[k].dy = static_cast<int>(std::lround(fitY - targets[k].y));
  }
  return out;
}

}  // namespace ostrel
