#include "calibration/two_point_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "calibration/frame_ops.h"
#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

namespace {

constexpr int kMouseMode = 1;
// A target is taken at most this often before the run closes.
constexpr int kMaxVisits = 2;

enum Field { kX1, kY1, kX2, kY2 };
enum Source { kDx, kDy };

// One term: field += sign · source.
struct Term {
  Field field;
  int sign;
  Source source;
};

// [target][reversed][rotation] → the two terms, in the view's own axes.
constexpr Term kCorrections[2][2][4][2] = {
    // top-left
    {
        {{{kX1, +1, kDx}, {kY1, +1, kDy}},
         {{kX1, +1, kDy}, {kY2, -1, kDx}},
         {{kX2, -1, kDx}, {kY2, -1, kDy}},
         {{kX2, -1, kDy}, {kY1, +1, kDx}}},
        {{{kX2, -1, kDx}, {kY1, +1, kDy}},
         {{kX2, -1, kDy}, {kY2, -1, kDx}},
         {{kX1, +1, kDx}, {kY2, -1, kDy}},
         {{kX1, +1, kDy}, {kY1, +1, kDx}}},
    },
    // bottom-right
    {
        {{{kX2, +1, kDx}, {kY2, +1, kDy}},
         {{kX2, +1, kDy}, {kY1, -1, kDx}},
         {{kX1, -1, kDx}, {kY1, -1, kDy}},
         {{kX1, -1, kDy}, {kY2, +1, kDx}}},
        {{{kX1, -1, kDx}, {kY2, +1, kDy}},
         {{kX1, -1, kDy}, {kY1, -1, kDx}},
         {{kX2, +1, kDx}, {kY1, -1, kDy}},
         {{kX2, +1, kDy}, {kY2, +1, kDx}}},
    },
};

std::int32_t& FieldOf(TwoPointCal& cal, Field f) {
  switch (f) {
    case kX1:
      return cal.x1;
    case kY1:
      return cal.y1;
    case kX2:
      return cal.x2;
    case kY2:
      break;
  }
  return cal.y2;
}

}  // namespace

CalPointer CornerTargetPoint(CornerTarget target, int w, int h) {
  if (target == CornerTarget::kTopLeft) return {kCornerTargetInset, kCornerTargetInset};
  return {w - kCornerTargetInset, h - kCornerTargetInset};
}

int CornerZoneReach(int size) {
  return std::max(kCornerZoneMin, size / 4);
}

AxesMoved ApplyCornerCorrection(TwoPointCal& cal, CornerTarget target, int rotation, bool reversed,
                                int ux, int uy) {
  AxesMoved moved;
  if (rotation < 0 || rotation > 3) return moved;
  for (const Term& t : kCorrections[static_cast<int>(target)][reversed ? 1 : 0][rotation]) {
    std::int32_t& field = FieldOf(cal, t.field);
    const std::int32_t was = field;
    field = ClampCalValue(std::int64_t{field} + t.sign * (t.source == kDx ? ux : uy));
    (t.source == kDx ? moved.x : moved.y) = field != was;
  }
  return moved;
}

void TwoPointRun::SetScreenSize(int w, int h) {
  const bool changedSize = w != s_.screenW || h != s_.screenH;
  s_.screenW = w;
  s_.screenH = h;
  if (changedSize && s_.visible) {
    s_.ticking = false;
    Begin(true);
  }
}

CalPointer TwoPointRun::TargetPoint(CornerTarget target) const {
  return CornerTargetPoint(target, s_.screenW, s_.screenH);
}

CalRect TwoPointRun::Area(CornerTarget target) const {
  if (target == CornerTarget::kTopLeft) return {0, 0, kCornerAreaSize, kCornerAreaSize};
  return {s_.screenW - kCornerAreaSize, s_.screenH - kCornerAreaSize, kCornerAreaSize,
          kCornerAreaSize};
}

bool TwoPointRun::InZone(int x, int y, CornerTarget target) const {
  const int reachX = CornerZoneReach(s_.screenW);
  const int reachY = CornerZoneReach(s_.screenH);
  if (target == CornerTarget::kTopLeft) return x < reachX && y < reachY;
  return x >= s_.screenW - reachX && y >= s_.screenH - reachY;
}

void TwoPointRun::Start() {
  Begin(false);
}

// `keepSavedMode`: a restart of a shown run, whose frame is already in mouse mode; reading the
// mode again would lose the one to restore at the end.
void TwoPointRun::Begin(bool keepSavedMode) {
  s_.activeTarget = CornerTarget::kTopLeft;
  TwoPointCal cal;
  if (ReadTwoPointCal(device_, cal) != kOk) return;
  s_.cal = cal;
  if (!keepSavedMode) startCal_ = cal;
  ReadCalViewFrame(device_, s_.frame, keepSavedMode);
  SetTouchMode(device_, kMouseMode, 0);
  SendCalViewStart(device_);

  s_.visible = true;
  s_.ticking = true;
  s_.changed = false;
  s_.commitResult = -1;
  s_.abandonedBy = 0;
  // A finger from an earlier run (lifted outside the view) must not start corrections.
  s_.finger = CalFinger{};
  aim_.Restart();
  Forget();
  const int bx = (s_.screenW - kButtonW) / 2;
  const int by = (s_.screenH - kButtonH) / 2;
  s_.exitButton = {bx - 120, by, kButtonW, kButtonH};
  s_.resetButton = {bx + 120, by, kButtonW, kButtonH};
}

void TwoPointRun::PointerDown(int x, int y) {
  s_.finger.Press(x, y);
}

void TwoPointRun::PointerUp() {
  s_.finger.Lift();
}

void TwoPointRun::PointerMove(int x, int y) {
  s_.finger.MoveTo(x, y);
}

void TwoPointRun::Tick() {
  if (!s_.visible || !s_.ticking || s_.asking || !s_.finger.down) return;
  CalFinger& f = s_.finger;
  CornerTarget target;
  if (InZone(f.x, f.y, CornerTarget::kTopLeft)) {
    target = CornerTarget::kTopLeft;
  } else if (InZone(f.x, f.y, CornerTarget::kBottomRight)) {
    target = CornerTarget::kBottomRight;
  } else {
    return;
  }
  s_.activeTarget = target;
  if (!f.Steady()) return;

  const int t = static_cast<int>(target);
  if (aimAt_ != t) {
    aim_.NewTarget(reached_[t]);
    aimAt_ = t;
  }
  const CalPointer aim = TargetPoint(target);
  const int dx = f.x - aim.x;
  const int dy = f.y - aim.y;
  const TargetAim::Step step = aim_.Next(dx, dy);
  if (step.kind == TargetAim::Step::Kind::kWait) return;
  s_.seen[t] = true;
  s_.lastSteady[t] = {f.x, f.y};
  s_.shiftSinceSteady[t] = {};
  CarryOver(t, dx, dy);
  if (step.kind == TargetAim::Step::Kind::kOnTarget) {
    Accept(t, dx, dy);
    return;
  }
  const AxesMoved moved = ApplyCornerCorrection(s_.cal, target, s_.frame.rotation,
                                                s_.frame.reverse == 1, step.ux, step.uy);
  aim_.Applied(moved);
  if (!moved.x && !moved.y) {
    // The values are at the end of what the frame holds: as near as this target gets while
    // the other corner is where it is.
    Accept(t, dx, dy);
    return;
  }
  const int r = WriteTwoPointCal(device_, s_.cal);
  aim_.Written(r == kOk);
  if (r != kOk) {
    Abandon(r);
    return;
  }
  s_.changed = true;
  s_.onTarget[t] = false;
  pending_[t] = true;
  pendingError_[t] = {dx, dy};
  otherCorrected_[1 - t] = true;
}

void TwoPointRun::CarryOver(int t, int dx, int dy) {
  if (!pending_[t]) return;
  pending_[t] = false;
  // Between the screen's corners the frame maps linearly: moving one corner moves a point in
  // proportion to its distance from the other corner, so the far target moves the same way by
  // inset / (size − inset) of what the near one did.
  const double rx = static_cast<double>(kCornerTargetInset) / (s_.screenW - kCornerTargetInset);
  const double ry = static_cast<double>(kCornerTargetInset) / (s_.screenH - kCornerTargetInset);
  TwoPointRunState::Shift& other = s_.shiftSinceSteady[1 - t];
  other.x += rx * (dx - pendingError_[t].x);
  other.y += ry * (dy - pendingError_[t].y);
  const int o = 1 - t;
  const bool moved = std::abs(other.x) >= 0.5 || std::abs(other.y) >= 0.5;
  const bool again = stuck_[o] ? otherCorrected_[o] : moved;
  if (s_.onTarget[o] && again && visits_[o] < kMaxVisits) s_.onTarget[o] = false;
}

void TwoPointRun::Forget() {
  s_.seen = {};
  s_.shiftSinceSteady = {};
  s_.onTarget = {};
  reached_ = {};
  pending_ = {};
  stuck_ = {};
  otherCorrected_ = {};
  visits_ = {};
  aimAt_ = -1;
}

// The pointer is on target `t`: the next target needs a new touch. The run ends once the other
// target is still on its place too; else the finger goes there.
void TwoPointRun::Accept(int t, int dx, int dy) {
  s_.finger.down = false;
  s_.onTarget[t] = true;
  reached_[t] = true;
  ++visits_[t];
  stuck_[t] = std::abs(dx) > kCalHitTolerance || std::abs(dy) > kCalHitTolerance;
  otherCorrected_[t] = false;
  aimAt_ = -1;
  if (s_.onTarget[1 - t]) {
    ExitSteps();
    return;
  }
  s_.activeTarget = static_cast<CornerTarget>(1 - t);
}

// A correction the frame did not take: the frame gets back the record it had and its touch
// mode, and the page is told why the view closed.
void TwoPointRun::Abandon(int error) {
  WriteTwoPointCal(device_, startCal_);
  s_.cal = startCal_;
  CloseCalViewOnFrame(device_, s_.frame);
  s_.ticking = false;
  s_.visible = false;
  s_.abandonedBy = error;
  host_.ViewClosed({error, -1});
}

void TwoPointRun::RingTick() {
  s_.ringCount = s_.ringCount > kRingCountMax - 1 ? 0 : s_.ringCount + 1;
}

void TwoPointRun::Exit() {
  if (!s_.visible || s_.asking) return;
  ExitSteps();
}

void TwoPointRun::ExitSteps() {
  if (s_.changed) {
    s_.asking = true;
    const int answer = host_.AskSaveCalData();
    s_.asking = false;
    if (answer == kSaveYes) {
      s_.commitResult = CommitTwoPointCal(device_, s_.cal);
    } else if (answer == kSaveNo) {
      Reset();
    } else {
      // The run goes on from the top-left target, aiming at both again.
      s_.activeTarget = CornerTarget::kTopLeft;
      Forget();
      return;
    }
  }
  CloseCalViewOnFrame(device_, s_.frame);
  s_.ticking = false;
  s_.visible = false;
  host_.ViewClosed({0, s_.commitResult});
}

void TwoPointRun::Reset() {
  ResetCal(device_);
  ReadTwoPointCal(device_, s_.cal);
  // The frame's record is another one now: both targets are to be found again.
  Forget();
}
std::vector<TargetResidual> TwoPointRun::Residuals() const {
  std::vector<TargetResidual> out;
  for (CornerTarget target : {CornerTarget::kTopLeft, CornerTarget::kBottomRight}) {
    const int t = static_cast<int>(target);
    TargetResidual r;
    const CalPointer aim = TargetPoint(target);
    r.targetX = aim.x;
    r.targetY = aim.y;
    // Where it was last seen, moved by what the other corner's corrections since are reckoned
    // to have done to it.
    const TwoPointRunState::Shift& shift = s_.shiftSinceSteady[t];
    r.measured = s_.seen[t];
    if (r.measured) {
      r.dx = s_.lastSteady[t].x - aim.x + static_cast<int>(std::lround(shift.x));
      r.dy = s_.lastSteady[t].y - aim.y + static_cast<int>(std::lround(shift.y));
    }
    out.push_back(r);
  }
  return out;
}

}  // namespace ostrel
