// The nine-point run: the General computation with the display orientation and the mirror,
// the FeedBack order, corrections and restart, write failures and the residuals, on a scripted
// frame.
#include "calibration/nine_point_run.h"

#include <gtest/gtest.h>

#include "cal_frame.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"
#include "recording_host.h"

namespace ostrel {
namespace {

using testing::CalFrame;
using testing::RecordingHost;
using testing::RestUntilSteady;
using Seq = std::vector<std::pair<int, int>>;

constexpr int kW = 1920;
constexpr int kH = 1080;

// The nine targets of a 1920 × 1080 screen in slot order P0..P8.
std::array<CalPointer, 9> IdealSamples() {
  return {{{60, 33},
           {1860, 33},
           {1860, 1047},
           {60, 1047},
           {960, 540},
           {60, 540},
           {960, 33},
           {1860, 540},
           {960, 1047}}};
}

TEST(GeneralComputation, ScreenPixelsOnThe4096Scale) {
  struct Case {
    const char* what;
    int orientation;
    bool reversed;
    CalPointer topLeftSample;
    std::vector<std::pair<int, CalPoint>> expected;  // slot, value
  };
  const Case cases[] = {
      {"on target", 0, false, {60, 33}, {{0, {128, 125}}, {2, {3968, 3970}}, {4, {2048, 2048}}}},
      {"the top-left sample 10 px right", 0, false, {70, 33}, {{0, {149, 125}}, {1, {3968, 125}}}},
      {"mirrored", 0, true, {70, 33}, {{1, {3947, 125}}, {0, {128, 125}}, {4, {2048, 2048}}}},
      {"mirror keeps P6 and P8 in their slots",
       0,
       true,
       {60, 33},
       {{6, {2048, 125}}, {8, {2048, 3970}}, {5, {128, 2048}}, {7, {3968, 2048}}}},
      {"orientation unknown reads as 0", -1, false, {70, 33}, {{0, {149, 125}}}},
      // Turned displays: P0 takes the sample of the next corner and turns it.
      {"90 degrees",
       1,
       false,
       {70, 33},
       {{0, {125, 128}}, {3, {125, 4096 - 149}}, {5, {125, 2048}}, {8, {2048, 3968}}}},
      {"180 degrees",
       2,
       false,
       {70, 33},
       {{0, {128, 126}}, {2, {4096 - 149, 4096 - 125}}, {5, {128, 2048}}}},
      {"270 degrees",
       3,
       false,
       {70, 33},
       {{0, {126, 128}}, {1, {4096 - 125, 149}}, {5, {126, 2048}}}},
  };
  for (const Case& c : cases) {
    std::array<CalPointer, 9> samples = IdealSamples();
    samples[0] = c.topLeftSample;
    NinePointCal cal;
    cal.deviceId = MakeCalDeviceId(1, 2);
    ComputeGeneralCal(samples, kW, kH, c.orientation, c.reversed, cal);
    for (const auto& [slot, value] : c.expected) {
      EXPECT_EQ(cal.points[slot], value) << c.what << ": P" << slot;
    }
    EXPECT_EQ(CalDeviceIdText(cal.deviceId), "1-2") << c.what;
  }
}

TEST(FeedBackCorrection, SlotAndIncrementForEveryTargetRotationAndReverse) {
  // Rows: display-order targets; columns: rotation 0..3 without reverse, then with it.
  constexpr int kSlots[9][8] = {
      {0, 3, 2, 1, 1, 2, 3, 0},  // top-left
      {6, 5, 8, 7, 6, 7, 8, 5},  // top-centre
      {1, 0, 3, 2, 0, 1, 2, 3},  // top-right
      {7, 6, 5, 8, 5, 6, 7, 8},  // middle-right
      {2, 1, 0, 3, 3, 0, 1, 2},  // bottom-right
      {8, 7, 6, 5, 8, 5, 6, 7},  // bottom-centre
      {3, 2, 1, 0, 2, 3, 0, 1},  // bottom-left
      {5, 8, 7, 6, 7, 8, 5, 6},  // middle-left
      {4, 4, 4, 4, 4, 4, 4, 4},  // centre
  };
  // (dx, dy) = (5, 3) in the frame's axes.
  constexpr CalPoint kIncrement[8] = {{5, 3},  {3, -5},  {-5, -3}, {-3, 5},
                                      {-5, 3}, {-3, -5}, {5, -3},  {3, 5}};
  NinePointCal base;
  for (CalPoint& p : base.points) p = {1000, 2000};
  for (int step = 0; step < 9; ++step) {
    for (int col = 0; col < 8; ++col) {
      NinePointCal cal = base;
      const AxesMoved moved = ApplyNineCorrection(cal, step, col % 4, col >= 4, 5, 3);
      NinePointCal expected = base;
      CalPoint& slot = expected.points[kSlots[step][col]];
      slot = {slot.x + kIncrement[col].x, slot.y + kIncrement[col].y};
      EXPECT_EQ(cal, expected) << "step " << step << " rotation " << col % 4 << " reverse "
                               << (col >= 4);
      EXPECT_TRUE(moved.x && moved.y);
    }
  }
  // A rotation code outside 0..3: nothing at the outer targets, (dx, dy) at the centre.
  NinePointCal cal = base;
  ApplyNineCorrection(cal, 0, 5, false, 5, 3);
  EXPECT_EQ(cal, base);
  ApplyNineCorrection(cal, kNineCentreStep, 5, true, 5, 3);
  EXPECT_EQ(cal.points[4], (CalPoint{1005, 2003}));
}

// The frame holds 16-bit values: a correction past either end stops there, and says which of
// the screen's axes the record could not follow (at a rotation of 90° the screen's x is the
// slot's y).
TEST(FeedBackCorrection, StopsAtTheEndsOfWhatTheFrameHolds) {
  struct Case {
    CalPoint slot;
    int rotation;
    int ux, uy;
    CalPoint after;
    bool movedX, movedY;
  };
  const Case cases[] = {
      {{3, 0xFFFD}, 0, -5, 5, {0, 0xFFFF}, true, true},
      {{0, 0xFFFF}, 0, -5, 5, {0, 0xFFFF}, false, false},
      {{0, 100}, 0, -5, 5, {0, 105}, false, true},
      // Rotation 1: the slot's x takes +uy, its y takes −ux.
      {{0, 100}, 1, -5, -5, {0, 105}, true, false},
  };
  for (const Case& c : cases) {
    NinePointCal cal;
    cal.points[0] = c.slot;
    const int step = c.rotation == 1 ? 2 : 0;  // the top-right target corrects P0 at 90°
    const AxesMoved moved = ApplyNineCorrection(cal, step, c.rotation, false, c.ux, c.uy);
    EXPECT_EQ(cal.points[0], c.after) << c.slot.x << "," << c.slot.y;
    EXPECT_EQ(moved.x, c.movedX) << c.slot.x << "," << c.slot.y;
    EXPECT_EQ(moved.y, c.movedY) << c.slot.x << "," << c.slot.y;
  }
}

struct NineRig {
  CalFrame frame;
  RecordingHost host;
  NinePointRun run{frame.Device(), host};

  NineRig() {
    frame.state.mode = CAL_MODE_NINE_POINT;
    run.SetScreenSize(kW, kH);
  }
  // A touch resting at (x, y) until one stable tick has acted, then lifted.
  void TouchAt(int x, int y) {
    run.PointerDown(x, y);
    RestUntilSteady(run);
    run.Tick();
    run.PointerUp();
  }
  void TouchTarget(int step) {
    const CalPointer t = run.TargetPoint(step);
    TouchAt(t.x, t.y);
  }
  int Writes() const {
    int n = 0;
    for (const Report& r : frame.Written()) n += r[1] == 0xA1 && r[2] == 0x01;
    return n;
  }
};

TEST(NinePointRun, TargetsAndButtonsFromTheScreenSize) {
  NineRig rig;
  const std::vector<CalPointer> expected = {{60, 33},    {960, 33},    {1860, 33},
                                            {1860, 540}, {1860, 1047}, {960, 1047},
                                            {60, 1047},  {60, 540},    {960, 540}};
  for (int step = 0; step < 9; ++step) EXPECT_EQ(rig.run.TargetPoint(step), expected[step]);
  EXPECT_EQ(rig.run.TargetBox(0), (CalRect{45, 18, 30, 30}));
  rig.run.Start(NINE_METHOD_FEEDBACK);
  EXPECT_EQ(rig.run.State().exitButton, (CalRect{789, 703, 101, 34}));
  EXPECT_EQ(rig.run.State().resetButton, (CalRect{1029, 703, 101, 34}));
}

TEST(NinePointRun, StartRequestsOfEachMethod) {
  struct Case {
    int method;
    Seq sequence;
    int firstStep;
  };
  const Case cases[] = {
      {NINE_METHOD_FEEDBACK,
       {{0xA1, 0x03},
        {0xA5, 0x00},
        {0xA7, 0x02},
        {0xA7, 0x04},
        {0xA4, 0x04},
        {0x04, 0x00},
        {0xA2, 0x12}},
       8},
      // General starts from the frame's reset calibration; neither changes the touch mode.
      {NINE_METHOD_GENERAL,
       {{0xA1, 0x03},
        {0xA5, 0x00},
        {0xA1, 0x04},
        {0xA1, 0x03},
        {0xA5, 0x00},
        {0xA7, 0x02},
        {0xA7, 0x04},
        {0xA4, 0x04},
        {0x04, 0x00},
        {0xA2, 0x12}},
       0},
  };
  for (const Case& c : cases) {
    NineRig rig;
    rig.run.Start(c.method);
    EXPECT_EQ(rig.frame.Sequence(), c.sequence) << c.method;
    EXPECT_EQ(rig.run.State().calStep, c.firstStep) << c.method;
    EXPECT_TRUE(rig.run.State().visible);
    EXPECT_EQ(rig.run.State().frame.savedTouchMode, 3);
    EXPECT_EQ(rig.run.State().samples, IdealSamples()) << "preset with the ideal positions";
  }
}

TEST(NinePointRun, GeneralRunWritesTheComputedCalibrationAndStoresIt) {
  NineRig rig;
  rig.frame.state.reverse = 1;
  rig.run.Start(NINE_METHOD_GENERAL);
  rig.frame.ClearWritten();
  for (int step = 0; step < 9; ++step) {
    EXPECT_EQ(rig.run.State().calStep, step);
    if (step == 0) {
      rig.TouchAt(70, 33);
    } else {
      rig.TouchTarget(step);
    }
  }
  EXPECT_EQ(rig.host.asked, 1);
  EXPECT_EQ(rig.host.closed, 1);
  EXPECT_FALSE(rig.run.State().visible);
  const testing::CalFrameState s = rig.frame.Snapshot();
  EXPECT_EQ(s.nine.points[1], (CalPoint{3947, 125}));
  EXPECT_EQ(s.nine.points[0], (CalPoint{128, 125}));
  EXPECT_EQ(s.storedNine, s.nine);
  const Seq expected = {{0xA1, 0x01}, {0xA1, 0x01}, {0xA1, 0x02},
                        {0xA4, 0x00}, {0x04, 0x01}, {0xA2, 0x12}};
  EXPECT_EQ(rig.frame.Sequence(), expected);
  EXPECT_EQ(rig.frame.Written()[3], MakeReport({0xFD, 0xA4, 0x00, 0, 0, 3, 0}));
}

TEST(NinePointRun, GeneralAsksEvenWhenTheFinalWriteFails) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_GENERAL);
  rig.frame.fate = [](const Report& q) {
    return q[1] == 0xA1 && q[2] == 0x01 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
  };
  rig.host.answers = {kSaveNo};
  for (int step = 0; step < 9; ++step) rig.TouchTarget(step);
  EXPECT_EQ(rig.host.asked, 1);
  EXPECT_EQ(rig.frame.state.resets, 1)
      << "the start's reset; \"否\" writes back the record before it";
}

// General resets the frame to measure; a run closed before its last target asks nothing and
// gives the frame back the calibration it had before the reset.
TEST(NinePointRun, ClosingGeneralBeforeTheLastTargetAsksNothingAndPutsTheRecordBack) {
  NineRig rig;
  const NinePointCal before = rig.frame.state.nine;
  ASSERT_NE(before.points, rig.frame.state.factoryNine.points);
  rig.run.Start(NINE_METHOD_GENERAL);
  ASSERT_EQ(rig.frame.state.nine.points, rig.frame.state.factoryNine.points);
  for (int step = 0; step < 5; ++step) rig.TouchTarget(step);
  rig.run.Exit();
  EXPECT_EQ(rig.host.asked, 0);
  EXPECT_EQ(rig.host.closed, 1);
  EXPECT_EQ(rig.frame.state.nine.points, before.points);
  EXPECT_EQ(rig.Writes(), 1);
  EXPECT_EQ(rig.frame.state.stores, 0);
}

std::vector<int> RunFeedBack(NineRig& rig, int touches) {
  std::vector<int> visited;
  for (int i = 0; i < touches && rig.run.State().visible; ++i) {
    visited.push_back(rig.run.State().calStep);
    rig.TouchTarget(rig.run.State().calStep);
  }
  return visited;
}

TEST(NinePointRun, FeedBackVisitsTheCentreFirstThenTheEdgesThenTheCorners) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_FEEDBACK);
  EXPECT_EQ(RunFeedBack(rig, 20), (std::vector<int>{8, 1, 5, 7, 3, 0, 2, 4, 6}));
  EXPECT_EQ(rig.host.asked, 1) << "exact hits count as a change";
  EXPECT_EQ(rig.host.closed, 1);
  EXPECT_EQ(rig.Writes(), 1) << "only the commit";
}

// "取消" keeps the view open at the top-left target in either method; FeedBack then visits the
// corners only, General measures all nine again.
TEST(NinePointRun, CancelRestartsAtTheTopLeftAndVisitsOnlyTheCorners) {
  for (int method : {NINE_METHOD_FEEDBACK, NINE_METHOD_GENERAL}) {
    NineRig rig;
    rig.host.answers = {kSaveCancel, kSaveYes};
    rig.run.Start(method);
    const std::vector<int> first = RunFeedBack(rig, 9);
    ASSERT_EQ(first.size(), 9u) << method;
    EXPECT_EQ(rig.host.asked, 1);
    EXPECT_TRUE(rig.run.State().visible) << method;
    EXPECT_EQ(rig.run.State().calStep, 0) << method;
    if (method == NINE_METHOD_GENERAL) {
      // The second pass measures through the reset the run started from, not through the
      // calibration the first pass wrote.
      EXPECT_EQ(rig.frame.state.nine.points, rig.frame.state.factoryNine.points);
      EXPECT_EQ(rig.frame.state.resets, 2);
    }
    const std::vector<int> second = RunFeedBack(rig, 20);
    if (method == NINE_METHOD_FEEDBACK) {
      EXPECT_EQ(second, (std::vector<int>{0, 2, 4, 6}));
    } else {
      EXPECT_EQ(second, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
    EXPECT_EQ(rig.host.asked, 2) << method;
    EXPECT_FALSE(rig.run.State().visible) << method;
  }
}

// After "取消" General starts over: the first pass is not stored by a later "是" or left in the
// frame by an exit before the last target.
TEST(NinePointRun, GeneralAfterCancelStartsOver) {
  NineRig rig;
  const NinePointCal before = rig.frame.state.nine;
  rig.host.answers = {kSaveCancel};
  rig.run.Start(NINE_METHOD_GENERAL);
  for (int step = 0; step < 9; ++step) rig.TouchTarget(step);
  ASSERT_EQ(rig.host.asked, 1);
  EXPECT_FALSE(rig.run.State().changed);
  for (const TargetResidual& r : rig.run.Residuals()) EXPECT_FALSE(r.measured);
  rig.TouchTarget(0);
  rig.run.Exit();
  EXPECT_EQ(rig.host.asked, 1) << "nothing measured to the end: nothing asked";
  EXPECT_EQ(rig.frame.state.nine.points, before.points);
  EXPECT_EQ(rig.frame.state.stores, 0);
}

TEST(NinePointRun, FeedBackCorrectsTheSlotAndTakesAPersistentNearMiss) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_FEEDBACK);
  const NinePointCal before = rig.frame.state.nine;
  const CalPointer centre = rig.run.TargetPoint(kNineCentreStep);
  // Six pixels off: the centre slot is corrected by one unit per pixel to begin with.
  rig.run.PointerDown(centre.x + 6, centre.y - 2);
  RestUntilSteady(rig.run);
  rig.run.Tick();
  EXPECT_EQ(rig.frame.state.nine.points[4],
            (CalPoint{before.points[4].x + 6, before.points[4].y - 2}));
  // One pixel off and never moved: corrected while ten or fewer near misses came before, then
  // taken.
  rig.run.PointerMove(centre.x + 1, centre.y);
  for (int i = 0; i < 200 && rig.run.State().calStep == kNineCentreStep; ++i) rig.run.Tick();
  EXPECT_EQ(rig.run.State().calStep, 1);
  EXPECT_EQ(rig.Writes(), 1 + kCalNearMissLimit);
  EXPECT_EQ(rig.run.NearMissCount(), 0) << "the next target counts again";
}

// A lost reply is tolerated; a refusal ends the run, and the frame gets back the record and
// the touch mode it had, and the page is told.
TEST(NinePointRun, FeedBackWriteFailures) {
  struct Case {
    const char* what;
    CalFrame::Fate fate;
    bool goesOn;
  };
  const Case cases[] = {
      {"no reply is tolerated", CalFrame::Fate::kDrop, true},
      {"a refusal ends the run at once", CalFrame::Fate::kRefuse, false},
  };
  for (const Case& c : cases) {
    NineRig rig;
    rig.frame.state.touchMode = 2;
    const NinePointCal start = rig.frame.state.nine;
    rig.run.Start(NINE_METHOD_FEEDBACK);
    int writes = 0;
    const CalFrame::Fate fate = c.fate;
    rig.frame.fate = [&writes, fate](const Report& q) {
      return q[1] == 0xA1 && q[2] == 0x01 && writes++ == 0 ? fate : CalFrame::Fate::kAnswer;
    };
    rig.frame.ClearWritten();
    const CalPointer centre = rig.run.TargetPoint(kNineCentreStep);
    rig.TouchAt(centre.x + 5, centre.y);
    EXPECT_EQ(rig.run.State().visible, c.goesOn) << c.what;
    EXPECT_EQ(rig.run.State().ticking, c.goesOn) << c.what;
    EXPECT_EQ(rig.host.closed, c.goesOn ? 0 : 1) << c.what;
    if (c.goesOn) continue;
    EXPECT_EQ(rig.host.lastEnd.abandonedBy, ERR_REFUSED);
    EXPECT_EQ(rig.frame.state.nine, start) << "the record the run started from";
    EXPECT_EQ(rig.frame.state.touchMode, 2);
    EXPECT_EQ(rig.frame.Sequence(),
              (Seq{{0xA1, 0x01}, {0xA1, 0x01}, {0xA4, 0x00}, {0x04, 0x01}, {0xA2, 0x12}}));
  }
}

TEST(NinePointRun, ScreenChangeRestartsWithTheSameMethod) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_GENERAL);
  rig.TouchTarget(0);
  rig.run.SetScreenSize(1280, 1024);
  EXPECT_EQ(rig.run.State().calStep, 0);
  EXPECT_EQ(rig.run.State().method, NINE_METHOD_GENERAL);
  EXPECT_EQ(rig.run.TargetPoint(4), (CalPointer{1240, 992}));
}

TEST(NinePointRun, GeneralResidualsPointAtTheSlippedTouch) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_GENERAL);
  for (int step = 0; step < 9; ++step) {
    const CalPointer t = rig.run.TargetPoint(step);
    if (step == kNineCentreStep) {
      rig.TouchAt(t.x + 40, t.y + 25);
    } else {
      rig.TouchAt(t.x, t.y);
    }
  }
  const std::vector<TargetResidual> r = rig.run.Residuals();
  ASSERT_EQ(r.size(), 9u);
  for (int step = 0; step < 8; ++step) {
    EXPECT_TRUE(r[step].measured);
    EXPECT_LE(r[step].Distance(), 10) << step;
  }
  EXPECT_GE(r[kNineCentreStep].Distance(), 40);
  EXPECT_EQ(r[kNineCentreStep].targetX, 960);
}

TEST(NinePointRun, FeedBackResidualsAreTheLastSteadyErrors) {
  NineRig rig;
  rig.run.Start(NINE_METHOD_FEEDBACK);
  const CalPointer centre = rig.run.TargetPoint(kNineCentreStep);
  rig.TouchAt(centre.x - 3, centre.y + 4);
  rig.host.answers = {kSaveNo};
  rig.run.Exit();
  const std::vector<TargetResidual> r = rig.run.Residuals();
  EXPECT_TRUE(r[kNineCentreStep].measured);
  EXPECT_EQ(r[kNineCentreStep].Distance(), 5);
  EXPECT_FALSE(r[0].measured);
}

TEST(AffineResiduals, NothingMeasuredWithoutEnoughSpread) {
  EXPECT_FALSE(AffineResiduals({{1, 1}, {2, 2}}, {{1, 1}, {2, 2}})[0].measured);
  // Three samples on one line.
  const auto onLine = AffineResiduals({{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {5, 5}, {9, 9}});
  for (const TargetResidual& r : onLine) EXPECT_FALSE(r.measured);
  // A scaled and shifted grid fits exactly.
  const auto exact =
      AffineResiduals({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {{5, 5}, {25, 5}, {5, 25}, {25, 25}});
  for (const TargetResidual& r : exact) {
    EXPECT_TRUE(r.measured);
    EXPECT_EQ(r.Distance(), 0);
  }
}

}  // namespace
}  // namespace ostrel
