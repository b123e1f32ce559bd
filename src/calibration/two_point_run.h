// TwoPointRun: the two-point calibration view without its window. It switches the frame to
// mouse mode, and while a finger rests on one of two corner targets it adds the pointer's error
// into the frame's TwoPointCal and writes it, until the pointer lands on the target; then it
// asks whether to store the result and puts the frame's touch mode back. Pointer events and
// 20 ms ticks come in; the state says what to show. A headless driver feeds it the same way.
#pragma once

#include <array>
#include <vector>

#include "calibration/cal_view.h"
#include "calibration/frame_ops.h"
#include "calibration/records.h"

namespace ostrel {

class CTouchDevice;

enum class CornerTarget : int { kTopLeft = 0, kBottomRight = 1 };

inline constexpr int kCornerTargetInset = 150;
// Capture zones: from 50 to 250 px inside each corner, bounds excluded.
inline constexpr int kCornerZoneNear = 50;
inline constexpr int kCornerZoneFar = 250;
inline constexpr int kCornerAreaSize = 300;
inline constexpr int kRingTickMs = 150;
inline constexpr int kRingCountMax = 5;

// The target at a corner of a W × H screen: (150, 150) or (W − 150, H − 150).
CalPointer CornerTargetPoint(CornerTarget target, int w, int h);

// The change of `cal` for a pointer error (dx, dy) at `target`, for the frame's rotation code
// (0..3; anything else changes nothing) and reverse flag.
void ApplyCornerCorrection(TwoPointCal& cal, CornerTarget target, int rotation, bool reversed,
                           int dx, int dy);

struct TwoPointRunState {
  bool visible = false;  // the view is shown
  bool ticking = false;  // the 20 ms timer runs
  bool asking = false;   // the closing question is open
  int screenW = 0;
  int screenH = 0;
  CalFinger finger;
  bool changed = false;
  CornerTarget activeTarget = CornerTarget::kTopLeft;
  int ringCount = 0;
  TwoPointCal cal;
  CalViewFrame frame;
  // The result of the commit after "是" in this run, -1 when none was sent.
  int commitResult = -1;
  CalRect exitButton;
  CalRect resetButton;
  // The last steady pointer position at each target in this run; the corrections written at
  // each target; and how many the other target had when the position was taken (one written
  // there later moves this target's pointer too).
  std::array<bool, 2> seen{};
  std::array<CalPointer, 2> lastSteady{};
  std::array<int, 2> corrections{};
  std::array<int, 2> otherCorrectionsAtSteady{};
};

class TwoPointRun {
 public:
  static constexpr int kButtonW = 152;
  static constexpr int kButtonH = 52;

  TwoPointRun(CTouchDevice& device, CalViewHost& host) : device_(device), host_(host) {}

  // The screen size, at construction and on every change; a change while the view is shown
  // starts the run again.
  void SetScreenSize(int w, int h);

  // The page's "校准": reads the frame's calibration and settings and shows the view. Nothing
  // happens when the first read fails.
  void Start();

  // Left button (touch) down and up; a move with exactly the left button held.
  void PointerDown(int x, int y);
  void PointerUp();
  void PointerMove(int x, int y);

  void Tick();      // 20 ms
  void RingTick();  // 150 ms, the target animation
  void Exit();      // "退出", Escape
  void Reset();     // "重置"

  const TwoPointRunState& State() const { return s_; }
  int NearMissCount() const { return nearMissCount_; }
  CalPointer TargetPoint(CornerTarget target) const;
  // The corner areas the animation repaints.
  CalRect Area(CornerTarget target) const;
  // Each target's last steady error in this run, top-left first. A target corrected at the
  // other one since counts as not measured: the corners are the screen's, so that correction
  // moved its pointer too, by an amount the tool cannot know.
  std::vector<TargetResidual> Residuals() const;

 private:
  void Begin(bool keepSavedMode);
  void ExitSteps();
  bool InZone(int x, int y, CornerTarget target) const;

  CTouchDevice& device_;
  CalViewHost& host_;
  TwoPointRunState s_;
  // Counts near misses across runs, as the view lives for the whole process.
  int nearMissCount_ = 0;
};

}  // namespace ostrel
