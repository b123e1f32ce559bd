#include "calibration/target_aim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "calibration/cal_view.h"

namespace ostrel {

namespace {

// A correction's effect is learnt from once the pointer moved this far: a smaller move is
// mostly the pixel grid.
constexpr int kLearnMinPx = 3;
constexpr double kMinGain = 1.0 / 16;
constexpr double kMaxGain = 16.0;

bool Near(int error) {
  return std::abs(error) <= kCalHitTolerance;
}

}  // namespace

void TargetAim::Axis::Learn(int error) {
  if (pendingUnits == 0) return;
  if (learnUnits == 0) learnFrom = errorBefore;
  learnUnits += pendingUnits;
  const int moved = learnFrom - error;
  if (std::abs(moved) >= kLearnMinPx) {
    const double g = static_cast<double>(moved) / learnUnits;
    // A move away from the target is a finger that slipped, not the frame's answer.
    if (g > 0) gain = std::clamp(g, kMinGain, kMaxGain);
    learnUnits = 0;
  } else if (!Near(learnFrom) && ((moved < 0) == (learnUnits < 0) || moved == 0)) {
    // Too small a move to measure, but it bounds the figure: the next step is larger. (Near the
    // target the pixel grid says too little for that.)
    const double bound = (std::abs(moved) + 1.0) / std::abs(learnUnits);
    if (bound < gain) gain = std::max(bound, kMinGain);
  }
  // One unit took the pointer from one side of the target to the other: no value of the record
  // puts it nearer.
  bracketed = std::abs(pendingUnits) == 1 && Near(errorBefore) && Near(error) &&
              (errorBefore < 0) != (error < 0) && error != 0;
  pendingUnits = 0;
}

int TargetAim::Axis::Units(int error) const {
  if (error == 0) return 0;
  const long units = std::lround(error / gain);
  if (units != 0) return static_cast<int>(units);
  // Off by more than a pixel: at least one unit towards the target.
  return Near(error) ? 0 : (error > 0 ? 1 : -1);
}

bool TargetAim::Axis::Done(int error) const {
  return error == 0 || atLimit || (Near(error) && (bracketed || Units(error) == 0));
}

void TargetAim::NewTarget(bool recheck) {
  recheck_ = recheck;
  nearMisses_ = 0;
  waitTicks_ = 0;
  for (Axis* a : {&x_, &y_}) {
    a->pendingUnits = 0;
    a->learnUnits = 0;
    a->bracketed = false;
    a->atLimit = false;
  }
}

void TargetAim::Restart() {
  x_ = Axis{};
  y_ = Axis{};
  NewTarget(false);
}

TargetAim::Step TargetAim::Next(int dx, int dy) {
  if (waitTicks_ > 0) {
    --waitTicks_;
    return {};
  }
  x_.Learn(dx);
  y_.Learn(dy);
  if (dx == 0 && dy == 0) return {Step::Kind::kOnTarget};
  if (Near(dx) && Near(dy)) {
    ++nearMisses_;
    if (recheck_ || nearMisses_ > kCalNearMissLimit) return {Step::Kind::kOnTarget};
  }
  const bool doneX = x_.Done(dx);
  const bool doneY = y_.Done(dy);
  if (doneX && doneY) return {Step::Kind::kOnTarget};
  Step s{Step::Kind::kCorrect, doneX ? 0 : x_.Units(dx), doneY ? 0 : y_.Units(dy)};
  x_.pendingUnits = s.ux;
  x_.errorBefore = dx;
  y_.pendingUnits = s.uy;
  y_.errorBefore = dy;
  return s;
}

void TargetAim::Applied(AxesMoved moved) {
  for (auto [axis, followed] : {std::pair{&x_, moved.x}, std::pair{&y_, moved.y}}) {
    if (followed) continue;
    if (axis->pendingUnits != 0) axis->atLimit = true;
    axis->pendingUnits = 0;
  }
}

void TargetAim::Written(bool written) {
  if (written) {
    waitTicks_ = kCalSettleTicks;
    return;
  }
  x_.pendingUnits = 0;
  y_.pendingUnits = 0;
}

}  // namespace ostrel
