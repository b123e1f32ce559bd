// NinePointRun: the nine-point calibration view without its window. General resets the frame's
// calibration, records the pointer on each of nine targets and computes a NinePointCal on the
// 0..4096 scale; a General run that stores nothing gives the frame back what it had. FeedBack
// corrects the frame's record target by target as the two-point run does. Pointer events and
// 20 ms ticks come in; the state says what to show.
#pragma once

#include <array>
#include <vector>

#include "calibration/cal_view.h"
#include "calibration/frame_ops.h"
#include "calibration/records.h"
#include "calibration/target_aim.h"

namespace ostrel {

class CTouchDevice;

enum NineMethod : int {
  NINE_METHOD_FEEDBACK = 0,
  NINE_METHOD_GENERAL = 1,
};

// The targets in display order (calStep): top-left, top-centre, top-right, middle-right,
// bottom-right, bottom-centre, bottom-left, middle-left, centre.
inline constexpr int kNineTargets = 9;
inline constexpr int kNineCentreStep = 8;
inline constexpr int kNineScale = 4096;
inline constexpr int kNineBoxHalf = 15;
inline constexpr int kBlinkTickMs = 200;

// The slot P0..P8 of each display-order target in the default orientation.
inline constexpr std::array<int, kNineTargets> kNineSlotOfStep = {0, 6, 1, 7, 2, 8, 3, 5, 4};
// FeedBack visits the centre first, then the edge middles, then the corners.
inline constexpr std::array<int, kNineTargets> kFeedBackOrder = {8, 1, 5, 7, 3, 0, 2, 4, 6};

// The target of a display-order step on a W × H screen: columns W/32, W/2, W − W/32, rows
// H/32, H/2, H − H/32. {0, 0} for a step outside 0..8.
CalPointer NineTargetPoint(int step, int w, int h);

// The step after `step` in the FeedBack order; -1 after the last.
int NextFeedBackStep(int step);

// The slot that takes a FeedBack correction of (ux, uy) record units, asked for by a pointer
// error along the screen's x and y at target `step`, and the increment added to it, for the
// frame's rotation code and reverse flag. A rotation outside 0..3 adds nothing at the outer
// targets and (ux, uy) at the centre. Values stay within what the frame holds; the result says
// which of the two the record followed.
AxesMoved ApplyNineCorrection(NinePointCal& cal, int step, int rotation, bool reversed, int ux,
                              int uy);

// The General record from the nine samples (slot order P0..P8, screen pixels) on a W × H
// screen in display orientation 0..3 (anything else reads as 0), mirrored when reversed.
// The deviceId stays as it is in `cal`.
void ComputeGeneralCal(const std::array<CalPointer, kNineTargets>& samples, int w, int h,
                       int orientation, bool reversed, NinePointCal& cal);

struct NinePointRunState {
  bool visible = false;
  bool ticking = false;
  bool asking = false;
  int screenW = 0;
  int screenH = 0;
  std::array<int, 3> columns{};  // left, centre, right X
  std::array<int, 3> rows{};     // top, middle, bottom Y
  CalFinger finger;
  bool changed = false;
  int calStep = 0;
  int method = NINE_METHOD_FEEDBACK;
  NinePointCal cal;
  CalViewFrame frame;
  // The result of the commit after "是" in this run, -1 when none was sent.
  int commitResult = -1;
  // The error of the correction the frame did not take, which ended the run; else 0.
  int abandonedBy = 0;
  std::array<CalPointer, kNineTargets> samples{};  // slot order P0..P8
  CalRect exitButton;
  CalRect resetButton;
  // FeedBack: the last steady pointer position at each target (display order) in this run.
  std::array<bool, kNineTargets> seen{};
  std::array<CalPointer, kNineTargets> lastSteady{};
};

class NinePointRun {
 public:
  static constexpr int kButtonW = 101;
  static constexpr int kButtonH = 34;

  NinePointRun(CTouchDevice& device, CalViewHost& host) : device_(device), host_(host) {}

  // The screen size, at construction and on every change; a change while the view is shown
  // starts the run again with the same method.
  void SetScreenSize(int w, int h);

  // The page's "校准" with the page's method. Nothing happens when the first read fails.
  void Start(int method);

  // Left button (touch) down and up; a move with exactly the left or exactly the right button.
  void PointerDown(int x, int y);
  void PointerUp();
  void PointerMove(int x, int y);

  void Tick();   // 20 ms
  void Exit();   // "退出", Escape
  void Reset();  // "重置"

  const NinePointRunState& State() const { return s_; }
  // Near misses at the FeedBack target being corrected.
  int NearMissCount() const { return aim_.NearMisses(); }
  // The target of a display-order step, and its 30 × 30 box.
  CalPointer TargetPoint(int step) const;
  CalRect TargetBox(int step) const;
  // Each target's residual in display order: General, how far each sample lies off the
  // straight-line map of all nine; FeedBack, the error of the last steady touch at it.
  std::vector<TargetResidual> Residuals() const;

 private:
  void Begin(bool keepSavedMode);
  void GeneralStep();
  void FeedBackStep();
  void ExitSteps();
  void Abandon(int error);
  // Writes back the record the frame had when the run started.
  void PutBackStart();

  CTouchDevice& device_;
  CalViewHost& host_;
  NinePointRunState s_;
  TargetAim aim_;
  // What the frame held when the run started: it goes back when the run is abandoned.
  NinePointCal startCal_;
};

}  // namespace ostrel
