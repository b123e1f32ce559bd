#include "calibration/nine_point_run.h"

#include <cstdint>
#include <cstdlib>

#include "calibration/frame_ops.h"
#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

namespace {

// [reversed][rotation][step] → the slot that takes the correction.
constexpr int kCorrectionSlot[2][4][kNineTargets] = {
    {
        {0, 6, 1, 7, 2, 8, 3, 5, 4},
        {3, 5, 0, 6, 1, 7, 2, 8, 4},
        {2, 8, 3, 5, 0, 6, 1, 7, 4},
        {1, 7, 2, 8, 3, 5, 0, 6, 4},
    },
    {
        {1, 6, 0, 5, 3, 8, 2, 7, 4},
        {2, 7, 1, 6, 0, 5, 3, 8, 4},
        {3, 8, 2, 7, 1, 6, 0, 5, 4},
        {0, 5, 3, 8, 2, 7, 1, 6, 4},
    },
};

// Which sample each slot P0..P8 takes in display orientation 0..3.
constexpr int kSampleOfSlot[4][kNineTargets] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8},
    {1, 2, 3, 0, 4, 6, 7, 8, 5},
    {2, 3, 0, 1, 4, 7, 8, 5, 6},
    {3, 0, 1, 2, 4, 8, 5, 6, 7},
};

// The mirror partner of each slot: P0↔P1, P2↔P3, P5↔P7; P4, P6, P8 keep their slot.
constexpr int kMirrorSlot[kNineTargets] = {1, 0, 3, 2, 4, 7, 6, 5, 8};

int Scale(int v, int size) {
  return static_cast<int>(static_cast<std::int64_t>(v) * kNineScale / size);
}

}  // namespace

CalPointer NineTargetPoint(int step, int w, int h) {
  // Column and row of each display-order step.
  static constexpr int kColumn[kNineTargets] = {0, 1, 2, 2, 2, 1, 0, 0, 1};
  static constexpr int kRow[kNineTargets] = {0, 0, 0, 1, 2, 2, 2, 1, 1};
  if (step < 0 || step >= kNineTargets) return {};
  const int columns[3] = {w / 32, w / 2, w - w / 32};
  const int rows[3] = {h / 32, h / 2, h - h / 32};
  return {columns[kColumn[step]], rows[kRow[step]]};
}

int NextFeedBackStep(int step) {
  for (std::size_t i = 0; i + 1 < kFeedBackOrder.size(); ++i) {
    if (kFeedBackOrder[i] == step) return kFeedBackOrder[i + 1];
  }
  return -1;
}

AxesMoved ApplyNineCorrection(NinePointCal& cal, int step, int rotation, bool reversed, int ux,
                              int uy) {
  AxesMoved moved;
  if (step < 0 || step >= kNineTargets) return moved;
  // Adds `by` to a value; true when the value changed.
  const auto add = [](std::int32_t& v, int by) {
    const std::int32_t was = v;
    v = ClampCalValue(std::int64_t{v} + by);
    return v != was;
  };
  if (rotation < 0 || rotation > 3) {
    if (step == kNineCentreStep) {
      moved.x = add(cal.points[4].x, ux);
      moved.y = add(cal.points[4].y, uy);
    }
    return moved;
  }
  // The screen's x goes to the slot's x or y, and so does its y, with the sign of the mounting:
  // (x→x, y→x, x→y, y→y).
  static constexpr int kIncrement[2][4][4] = {
      {{+1, 0, 0, +1}, {0, +1, -1, 0}, {-1, 0, 0, -1}, {0, -1, +1, 0}},
      {{-1, 0, 0, +1}, {0, -1, -1, 0}, {+1, 0, 0, -1}, {0, +1, +1, 0}},
  };
  const int* k = kIncrement[reversed ? 1 : 0][rotation];
  CalPoint& slot = cal.points[kCorrectionSlot[reversed ? 1 : 0][rotation][step]];
  const bool xChanged = add(slot.x, k[0] * ux + k[1] * uy);
  const bool yChanged = add(slot.y, k[2] * ux + k[3] * uy);
  // k[0] != 0: the screen's x went to the slot's x, its y to the slot's y; else crossed.
  moved.x = k[0] != 0 ? xChanged : yChanged;
  moved.y = k[0] != 0 ? yChanged : xChanged;
  return moved;
}

void ComputeGeneralCal(const std::array<CalPointer, kNineTargets>& samples, int w, int h,
                       int orientation, bool reversed, NinePointCal& cal) {
  if (w <= 0 || h <= 0) return;
  if (orientation < 0 || orientation > 3) orientation = 0;
  std::array<CalPoint, kNineTargets> p{};
  for (int k = 0; k < kNineTargets; ++k) {
    const CalPointer& s = samples[kSampleOfSlot[orientation][k]];
    const int fx = Scale(s.x, w);
    const int fy = Scale(s.y, h);
    switch (orientation) {
      case 0:
        p[k] = {fx, fy};
        break;
      case 1:
        p[k] = {fy, kNineScale - fx};
        break;
      case 2:
        p[k] = {kNineScale - fx, kNineScale - fy};
        break;
      default:
        p[k] = {kNineScale - fy, fx};
        break;
    }
  }
  for (int k = 0; k < kNineTargets; ++k) {
    if (reversed) {
      const CalPoint& from = p[kMirrorSlot[k]];
      cal.points[k] = {kNineScale - from.x, from.y};
    } else {
      cal.points[k] = p[k];
    }
  }
}

void NinePointRun::SetScreenSize(int w, int h) {
  const bool changedSize = w != s_.screenW || h != s_.screenH;
  s_.screenW = w;
  s_.screenH = h;
  s_.columns = {w / 32, w / 2, w - w / 32};
  s_.rows = {h / 32, h / 2, h - h / 32};
  if (changedSize && s_.visible) {
    s_.ticking = false;
    Begin(true);
  }
}

CalPointer NinePointRun::TargetPoint(int step) const {
  return NineTargetPoint(step, s_.screenW, s_.screenH);
}

CalRect NinePointRun::TargetBox(int step) const {
  const CalPointer t = TargetPoint(step);
  return {t.x - kNineBoxHalf, t.y - kNineBoxHalf, 2 * kNineBoxHalf, 2 * kNineBoxHalf};
}

void NinePointRun::Start(int method) {
  s_.method = method;
  Begin(false);
}

// `keepSavedMode` as in the two-point run: a restart keeps the mode read at the first start.
void NinePointRun::Begin(bool keepSavedMode) {
  NinePointCal cal;
  if (ReadNinePointCal(device_, cal) != kOk) return;
  s_.cal = cal;
  if (!keepSavedMode) startCal_ = cal;
  if (s_.method == NINE_METHOD_GENERAL) {
    Reset();
    s_.calStep = 0;
  } else {
    s_.calStep = kNineCentreStep;
  }
  ReadCalViewFrame(device_, s_.frame, keepSavedMode);
  SendCalViewStart(device_);

  s_.visible = true;
  s_.ticking = true;
  s_.changed = false;
  s_.commitResult = -1;
  s_.abandonedBy = 0;
  s_.finger = CalFinger{};
  s_.seen = {};
  aim_.Restart();
  const int w = s_.screenW;
  const int h = s_.screenH;
  const int bx = (w - kButtonW) / 2;
  const int by = (h - kButtonH) / 2 + 180;
  s_.exitButton = {bx - 120, by, kButtonW, kButtonH};
  s_.resetButton = {bx + 120, by, kButtonW, kButtonH};
  s_.samples = {{{w / 32, h / 32},
                 {w - w / 32, h / 32},
                 {w - w / 32, h - h / 32},
                 {w / 32, h - h / 32},
                 {w / 2, h / 2},
                 {w / 32, h / 2},
                 {w / 2, h / 32},
                 {w - w / 32, h / 2},
                 {w / 2, h - h / 32}}};
}

void NinePointRun::PointerDown(int x, int y) {
  s_.finger.Press(x, y);
}

void NinePointRun::PointerUp() {
  s_.finger.Lift();
}

void NinePointRun::PointerMove(int x, int y) {
  s_.finger.MoveTo(x, y);
}

void NinePointRun::Tick() {
  if (!s_.visible || !s_.ticking || s_.asking || !s_.finger.down) return;
  if (!s_.finger.Steady()) return;
  if (s_.method == NINE_METHOD_GENERAL) {
    GeneralStep();
  } else {
    FeedBackStep();
  }
}

void NinePointRun::GeneralStep() {
  const int step = s_.calStep;
  if (step < 0 || step >= kNineTargets) return;
  CalFinger& f = s_.finger;
  s_.samples[kNineSlotOfStep[step]] = {f.x, f.y};
  s_.seen[step] = true;
  s_.lastSteady[step] = {f.x, f.y};
  f.down = false;  // the next target needs a new touch
  if (step < kNineCentreStep) {
    s_.calStep = step + 1;
    return;
  }
  s_.changed = true;
  ComputeGeneralCal(s_.samples, s_.screenW, s_.screenH, host_.DisplayOrientation(),
                    s_.frame.reverse == 1, s_.cal);
  WriteNinePointCal(device_, s_.cal);  // the question follows whatever the frame said
  ExitSteps();
}

void NinePointRun::FeedBackStep() {
  const int step = s_.calStep;
  if (step < 0 || step >= kNineTargets) return;
  CalFinger& f = s_.finger;
  const CalPointer aim = TargetPoint(step);
  const TargetAim::Step next = aim_.Next(f.x - aim.x, f.y - aim.y);
  if (next.kind == TargetAim::Step::Kind::kWait) return;
  s_.seen[step] = true;
  s_.lastSteady[step] = {f.x, f.y};
  s_.changed = true;
  AxesMoved moved;
  if (next.kind == TargetAim::Step::Kind::kCorrect) {
    moved = ApplyNineCorrection(s_.cal, step, s_.frame.rotation, s_.frame.reverse == 1, next.ux,
                                next.uy);
    aim_.Applied(moved);
  }
  // On target, or the slot at the end of what the frame holds: the next target.
  if (!moved.x && !moved.y) {
    f.down = false;
    aim_.NewTarget(false);
    const int following = NextFeedBackStep(step);
    if (following < 0) {
      ExitSteps();
    } else {
      s_.calStep = following;
    }
    return;
  }
  const int r = WriteNinePointCal(device_, s_.cal);
  // A lost reply is common while the frame recalibrates: the write may well have been taken.
  aim_.Written(r == kOk || r == ERR_NO_REPLY);
  if (r != kOk && r != ERR_NO_REPLY) Abandon(r);
}

// A correction the frame did not take: the frame gets back the record it had and its touch
// mode, and the page is told why the view closed.
void NinePointRun::Abandon(int error) {
  PutBackStart();
  CloseCalViewOnFrame(device_, s_.frame);
  s_.ticking = false;
  s_.visible = false;
  s_.abandonedBy = error;
  host_.ViewClosed({error, -1});
}

void NinePointRun::Exit() {
  if (!s_.visible || s_.asking) return;
  ExitSteps();
}

void NinePointRun::ExitSteps() {
  if (s_.changed) {
    s_.asking = true;
    const int answer = host_.AskSaveCalData();
    s_.asking = false;
    if (answer == kSaveYes) {
      s_.commitResult = CommitNinePointCal(device_, s_.cal);
    } else if (answer == kSaveNo) {
      // General reset the frame to measure through its raw positions: "否" gives it back the
      // calibration it had, not that reset.
      if (s_.method == NINE_METHOD_GENERAL) {
        PutBackStart();
      } else {
        Reset();
      }
    } else {
      s_.calStep = 0;
      aim_.NewTarget(false);
      // The frame now maps through what General just wrote; measuring through it again would
      // calibrate the calibration. The run starts over from the reset it started from, with
      // nothing measured: leaving before the last target gives the frame back what it had.
      if (s_.method == NINE_METHOD_GENERAL) {
        Reset();
        s_.changed = false;
        s_.seen = {};
      }
      return;
    }
  } else if (s_.method == NINE_METHOD_GENERAL) {
    PutBackStart();  // left before the last target: only the start's reset to take back
  }
  CloseCalViewOnFrame(device_, s_.frame);
  s_.ticking = false;
  s_.visible = false;
  host_.ViewClosed({0, s_.commitResult});
}

void NinePointRun::Reset() {
  ResetCal(device_);
  ReadNinePointCal(device_, s_.cal);
}

void NinePointRun::PutBackStart() {
  WriteNinePointCal(device_, startCal_);
  s_.cal = startCal_;
}

std::vector<TargetResidual> NinePointRun::Residuals() const {
  std::vector<TargetResidual> out(kNineTargets);
  if (s_.method == NINE_METHOD_GENERAL) {
    std::vector<CalPointer> samples;
    std::vector<CalPointer> targets;
    std::vector<int> steps;
    for (int step = 0; step < kNineTargets; ++step) {
      if (!s_.seen[step]) continue;
      samples.push_back(s_.lastSteady[step]);
      targets.push_back(TargetPoint(step));
      steps.push_back(step);
    }
    const std::vector<TargetResidual> fitted = AffineResiduals(samples, targets);
    for (std::size_t i = 0; i < fitted.size(); ++i) out[steps[i]] = fitted[i];
  } else {
    for (int step = 0; step < kNineTargets; ++step) {
      if (!s_.seen[step]) continue;
      out[step].measured = true;
      out[step].dx = s_.lastSteady[step].x - TargetPoint(step).x;
      out[step].dy = s_.lastSteady[step].y - TargetPoint(step).y;
    }
  }
  for (int step = 0; step < kNineTargets; ++step) {
    out[step].targetX = TargetPoint(step).x;
    out[step].targetY = TargetPoint(step).y;
  }
  return out;
}

}  // namespace ostrel
