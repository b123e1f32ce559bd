// TwoPointRun: the two-point calibration view without its window. It switches the frame to
// mouse mode, and while a finger rests on one of two corner targets it adds the pointer's error
// into the frame's TwoPointCal and writes it, until the pointer lands on the target. The
// record's corners are the screen's, so a correction at one target moves the pointer at the
// other a little (by inset / (size − inset) of what it moved here): when that may have moved the
// other target's pointer by half a pixel, the finger goes back there once, and the run ends once
// both are on target. (A person's finger lands a little differently at every touch; going back
// more often would chase that from corner to corner.) Then it asks whether to
// store the result and puts the frame's touch mode back. Pointer events and 20 ms ticks come
// in; the state says what to show. A headless driver feeds it the same way.
#pragma once

#include <array>
#include <vector>

#include "calibration/cal_view.h"
#include "calibration/frame_ops.h"
#include "calibration/records.h"
#include "calibration/target_aim.h"

namespace ostrel {

class CTouchDevice;

enum class CornerTarget : int { kTopLeft = 0, kBottomRight = 1 };

inline constexpr int kCornerTargetInset = 150;
// Capture zones: a pointer in the corner's quarter of each axis, and at least 250 px of it,
// belongs to that corner's target. The error of a skewed frame grows with the screen.
inline constexpr int kCornerZoneMin = 250;
inline constexpr int kCornerAreaSize = 300;
inline constexpr int kRingTickMs = 150;
inline constexpr int kRingCountMax = 5;

// The target at a corner of a W × H screen: (150, 150) or (W − 150, H − 150).
CalPointer CornerTargetPoint(CornerTarget target, int w, int h);
// How far from its corner's edges a pointer still belongs to a target, on an axis of `size`.
int CornerZoneReach(int size);

// The change of `cal` for a correction of (ux, uy) record units, asked for by a pointer error
// along the screen's x and y at `target`, for the frame's rotation code (0..3; anything else
// changes nothing) and reverse flag. Values stay within what the frame holds; the result says
// which of the two the record followed.
AxesMoved ApplyCornerCorrection(TwoPointCal& cal, CornerTarget target, int rotation, bool reversed,
                                int ux, int uy);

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
  // The error of the correction the frame did not take, which ended the run; else 0.
  int abandonedBy = 0;
  // Each target was put on its place (or as near as the frame's values let it), and the other
  // corner's corrections since have not moved it.
  std::array<bool, 2> onTarget{};
  CalRect exitButton;
  CalRect resetButton;
  // The last steady pointer position at each target in this run, and how far the corrections
  // at the other corner since are reckoned to have moved its pointer (pixels on each axis).
  std::array<bool, 2> seen{};
  std::array<CalPointer, 2> lastSteady{};
  struct Shift {
    double x = 0;
    double y = 0;
  };
  std::array<Shift, 2> shiftSinceSteady{};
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
  // Near misses at the target being corrected.
  int NearMissCount() const { return aim_.NearMisses(); }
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
  void Abandon(int error);
  void Accept(int target, int dx, int dy);
  // What the pointer moved at target `t` since the last correction there, carried over to the
  // other target.
  void CarryOver(int t, int dx, int dy);
  void Forget();
  bool InZone(int x, int y, CornerTarget target) const;

  CTouchDevice& device_;
  CalViewHost& host_;
  TwoPointRunState s_;
  TargetAim aim_;
  int aimAt_ = -1;  // the target the aim works on, -1 before a touch
  // Each target was on its place at some time in this run: touched again, it is checked.
  std::array<bool, 2> reached_{};
  // A correction written at each target and not yet seen, with the error that asked for it.
  std::array<bool, 2> pending_{};
  std::array<CalPointer, 2> pendingError_{};
  // Each target was taken more than a pixel off (its values at the end of the range): any
  // correction at the other corner since may have made room, so it is touched again.
  std::array<bool, 2> stuck_{};
  std::array<bool, 2> otherCorrected_{};
  std::array<int, 2> visits_{};  // times each target was taken in this run
  // What the frame held when the run started: it goes back when the run is abandoned.
  TwoPointCal startCal_;
};

}  // namespace ostrel
