// The two-point correction loop: corrections for every rotation and reverse, the capture zones,
// the stability wait, the hit and near-miss rules, the requests around a run and the closing
// question, on a scripted frame.
#include "calibration/two_point_run.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(CornerCorrection, EveryRotationAndReverseAtBothTargets) {
  struct Case {
    CornerTarget target;
    bool reversed;
    int rotation;
    TwoPointCal expected;  // from (1000, 2000, 3000, 4000) with dx = 5, dy = 3
  };
  const auto tl = CornerTarget::kTopLeft;
  const auto br = CornerTarget::kBottomRight;
  const Case cases[] = {
      {tl, false, 0, {1005, 2003, 3000, 4000, {}}},
      {tl, false, 1, {1003, 2000, 3000, 3995, {}}},
      {tl, false, 2, {1000, 2000, 2995, 3997, {}}},
      {tl, false, 3, {1000, 2005, 2997, 4000, {}}},
      {tl, true, 0, {1000, 2003, 2995, 4000, {}}},
      {tl, true, 1, {1000, 2000, 2997, 3995, {}}},
      {tl, true, 2, {1005, 2000, 3000, 3997, {}}},
      {tl, true, 3, {1003, 2005, 3000, 4000, {}}},
      {br, false, 0, {1000, 2000, 3005, 4003, {}}},
      {br, false, 1, {1000, 1995, 3003, 4000, {}}},
      {br, false, 2, {995, 1997, 3000, 4000, {}}},
      {br, false, 3, {997, 2000, 3000, 4005, {}}},
      {br, true, 0, {995, 2000, 3000, 4003, {}}},
      {br, true, 1, {997, 1995, 3000, 4000, {}}},
      {br, true, 2, {1000, 1997, 3005, 4000, {}}},
      {br, true, 3, {1000, 2000, 3003, 4005, {}}},
      // A rotation code the frame should not send changes nothing.
      {tl, false, 4, {1000, 2000, 3000, 4000, {}}},
      {br, true, -1, {1000, 2000, 3000, 4000, {}}},
  };
  for (const Case& c : cases) {
    TwoPointCal cal{1000, 2000, 3000, 4000, {}};
    ApplyCornerCorrection(cal, c.target, c.rotation, c.reversed, 5, 3);
    EXPECT_EQ(cal, c.expected) << "target " << static_cast<int>(c.target) << " reverse "
                               << c.reversed << " rotation " << c.rotation;
  }
}

struct TwoPointRig {
  CalFrame frame;
  RecordingHost host;
  TwoPointRun run{frame.Device(), host};

  TwoPointRig() { run.SetScreenSize(kW, kH); }
  void StartClean() {
    run.Start();
    frame.ClearWritten();
  }
  // A finger resting at (x, y) until the next tick acts on it.
  void Rest(int x, int y) {
    run.PointerDown(x, y);
    RestUntilSteady(run);
  }
  int Writes() const {
    int n = 0;
    for (const Report& r : frame.Written()) n += r[1] == 0xA1 && r[2] == 0x01;
    return n;
  }
};

TEST(TwoPointRun, StartReadsTheFrameAndSwitchesItToMouseMode) {
  TwoPointRig rig;
  rig.frame.state.rotation = 2;
  rig.frame.state.reverse = 1;
  rig.run.Start();
  const Seq expected = {{0xA1, 0x03}, {0xA5, 0x00}, {0xA7, 0x02}, {0xA7, 0x04},
                        {0xA4, 0x04}, {0xA4, 0x00}, {0x04, 0x00}, {0xA2, 0x12}};
  EXPECT_EQ(rig.frame.Sequence(), expected);
  const auto written = rig.frame.Written();
  EXPECT_EQ(written[5], MakeReport({0xFD, 0xA4, 0x00, 0, 0, 1, 0}));
  EXPECT_EQ(written[7][5], 0);
  const TwoPointRunState& s = rig.run.State();
  EXPECT_TRUE(s.visible);
  EXPECT_TRUE(s.ticking);
  EXPECT_EQ(s.frame.rotation, 2);
  EXPECT_EQ(s.frame.reverse, 1);
  EXPECT_EQ(s.frame.savedTouchMode, 3);
  EXPECT_EQ(s.cal.x2, rig.frame.state.two.x2);
  EXPECT_EQ(s.exitButton, (CalRect{764, 514, 152, 52}));
  EXPECT_EQ(s.resetButton, (CalRect{1004, 514, 152, 52}));
}

TEST(TwoPointRun, FailedFirstReadShowsNothing) {
  TwoPointRig rig;
  rig.frame.fate = [](const Report& q) {
    return q[1] == 0xA1 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
  };
  rig.run.Start();
  EXPECT_FALSE(rig.run.State().visible);
  EXPECT_EQ(rig.frame.Sequence(), (Seq{{0xA1, 0x03}}));
}

TEST(TwoPointRun, SteadyFingerAtTheTopLeftAddsItsErrorAfter800Ms) {
  TwoPointRig rig;
  rig.StartClean();
  const TwoPointCal before = rig.frame.state.two;
  rig.Rest(155, 153);
  EXPECT_EQ(rig.Writes(), 0) << "nothing before the finger has rested 800 ms";
  rig.run.Tick();
  ASSERT_EQ(rig.Writes(), 1);
  EXPECT_EQ(rig.frame.state.two.x1, before.x1 + 5);
  EXPECT_EQ(rig.frame.state.two.y1, before.y1 + 3);
  EXPECT_EQ(rig.frame.state.two.x2, before.x2);
  EXPECT_TRUE(rig.run.State().changed);
  // Stable until lifted: once the pointer has had time to show the correction, the next one.
  for (int i = 0; i < kCalSettleTicks; ++i) rig.run.Tick();
  EXPECT_EQ(rig.Writes(), 1);
  rig.run.Tick();
  EXPECT_EQ(rig.Writes(), 2);
}

// A pointer belongs to a target in the corner's quarter of the screen (at least 250 pixels of
// each axis): a skewed frame's error grows with the screen.
TEST(TwoPointRun, FingerOutsideTheCaptureZonesNeverCorrects) {
  struct Case {
    int w, h;
    CalPointer at;
    bool corrects;
  };
  const Case cases[] = {
      {kW, kH, {kW / 2, kH / 2}, false},
      {kW, kH, {150, kH - 150}, false},
      {kW, kH, {kW - 150, 150}, false},
      {kW, kH, {480, 150}, false},
      {kW, kH, {150, 270}, false},
      {kW, kH, {479, 269}, true},
      {kW, kH, {5, 5}, true},  // a pointer at the edge is still the frame's answer
      {kW, kH, {kW - 480, kH - 270}, true},
      {kW, kH, {kW - 481, kH - 150}, false},
      {kW, kH, {kW - 1, kH - 1}, true},
      {800, 600, {249, 249}, true},  // at least 250 pixels on a small screen
      {800, 600, {250, 150}, false},
      {7680, 4320, {1900, 1000}, true},
  };
  for (const Case& c : cases) {
    TwoPointRig rig;
    rig.run.SetScreenSize(c.w, c.h);
    rig.StartClean();
    rig.run.PointerDown(c.at.x, c.at.y);
    for (int i = 0; i < 200; ++i) rig.run.Tick();
    EXPECT_EQ(rig.Writes() > 0, c.corrects)
        << c.w << "x" << c.h << " at " << c.at.x << "," << c.at.y;
  }
}

TEST(TwoPointRun, AMoveOfMoreThanThreePixelsStartsTheWaitAgain) {
  struct Case {
    int moveBy;
    int ticksToCorrection;  // after the move, which came 20 ticks in
  };
  const Case cases[] = {{3, 21}, {4, 42}};
  for (const Case& c : cases) {
    TwoPointRig rig;
    rig.StartClean();
    rig.run.PointerDown(160, 160);
    for (int i = 0; i < 20; ++i) rig.run.Tick();
    rig.run.PointerMove(160 + c.moveBy, 160);
    int ticks = 0;
    while (rig.Writes() == 0 && ticks < 100) {
      rig.run.Tick();
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticksToCorrection) << "moved by " << c.moveBy;
  }
}

TEST(TwoPointRun, ExactHitMovesOnAndTheZoneChoosesTheTarget) {
  TwoPointRig rig;
  rig.StartClean();
  rig.Rest(150, 150);
  rig.run.Tick();
  EXPECT_EQ(rig.Writes(), 0);
  EXPECT_FALSE(rig.run.State().finger.down) << "the next target needs a new touch";
  EXPECT_EQ(rig.run.State().activeTarget, CornerTarget::kBottomRight);
  EXPECT_TRUE(rig.run.State().visible);
  // Touching the top-left zone again makes it the target again.
  rig.run.PointerDown(200, 200);
  rig.run.Tick();
  EXPECT_EQ(rig.run.State().activeTarget, CornerTarget::kTopLeft);
}

// A pointer a pixel off that the frame does not move: corrected while ten or fewer near misses
// came before at this target, then taken; the next target counts again.
TEST(TwoPointRun, APersistentNearMissIsTakenAfterTenAndCountedPerTarget) {
  TwoPointRig rig;
  rig.StartClean();
  rig.Rest(151, 150);
  for (int i = 0; i < 200 && rig.run.State().activeTarget == CornerTarget::kTopLeft; ++i) {
    rig.run.Tick();
  }
  EXPECT_EQ(rig.Writes(), kCalNearMissLimit);
  EXPECT_EQ(rig.run.State().activeTarget, CornerTarget::kBottomRight);
  EXPECT_EQ(rig.frame.state.two.x1, 0x10 + kCalNearMissLimit);
  EXPECT_FALSE(rig.run.State().finger.down) << "the next target needs a new touch";
  rig.Rest(kW - 151, kH - 150);
  rig.run.Tick();
  EXPECT_EQ(rig.run.NearMissCount(), 1);
}

// A frame whose record would be right at `truth`: where the pointer lands for a finger on
// target `t` while the frame holds `now` (rotation 0, no reverse). The record's corners are the
// screen's, so each target's pointer depends on both corners.
// `miss`: how far from the target the finger lands.
CalPointer FramePointer(const TwoPointCal& truth, const TwoPointCal& now, CornerTarget t,
                        CalPointer miss = {}) {
  const auto axis = [](int px, int size, int t1, int t2, int n1, int n2) {
    const double finger = t1 + static_cast<double>(px) * (t2 - t1) / size;  // in record units
    return static_cast<int>(std::lround(size * (finger - n1) / (n2 - n1)));
  };
  const CalPointer aim = CornerTargetPoint(t, kW, kH);
  return {axis(aim.x + miss.x, kW, truth.x1, truth.x2, now.x1, now.x2),
          axis(aim.y + miss.y, kH, truth.y1, truth.y2, now.y1, now.y2)};
}

void Touch(TwoPointRig& rig, const TwoPointCal& truth, CornerTarget t, CalPointer miss = {}) {
  CalPointer p = FramePointer(truth, rig.frame.Snapshot().two, t, miss);
  rig.run.PointerDown(p.x, p.y);
  for (int i = 0; i < 200 && rig.run.State().finger.down; ++i) {
    rig.run.Tick();
    p = FramePointer(truth, rig.frame.Snapshot().two, t, miss);
    rig.run.PointerMove(p.x, p.y);
  }
  rig.run.PointerUp();
}

// The corrections at the bottom-right corner move the top-left target's pointer too: the run
// sends the finger back there, and closes once both targets are on their place with nothing
// written since. The stored record puts the pointer on both.
TEST(TwoPointRun, WholeRunStoresTheConvergedCalibrationAndRestoresTheFrame) {
  TwoPointRig rig;
  const TwoPointCal truth{0x40, 0x38, 0xFC0, 0xFA0, {}};
  rig.StartClean();
  std::vector<CornerTarget> touched;
  while (rig.run.State().visible && touched.size() < 8) {
    const CornerTarget t = rig.run.State().activeTarget;
    touched.push_back(t);
    rig.frame.ClearWritten();
    Touch(rig, truth, t);
  }
  // Top-left, bottom-right, and the top-left again, which the bottom-right corrections moved;
  // its last small correction moves the bottom-right pointer by less than half a pixel.
  EXPECT_EQ(touched, (std::vector<CornerTarget>{CornerTarget::kTopLeft, CornerTarget::kBottomRight,
                                                CornerTarget::kTopLeft}));

  EXPECT_EQ(rig.host.asked, 1);
  EXPECT_EQ(rig.host.closed, 1);
  EXPECT_EQ(rig.host.lastEnd.abandonedBy, 0);
  EXPECT_EQ(rig.host.lastEnd.commitResult, 0);
  EXPECT_FALSE(rig.run.State().visible);
  EXPECT_FALSE(rig.run.State().ticking);
  const testing::CalFrameState s = rig.frame.Snapshot();
  for (CornerTarget t : {CornerTarget::kTopLeft, CornerTarget::kBottomRight}) {
    const CalPointer p = FramePointer(truth, s.storedTwo, t);
    const CalPointer aim = CornerTargetPoint(t, kW, kH);
    EXPECT_LE(std::abs(p.x - aim.x), 1);
    EXPECT_LE(std::abs(p.y - aim.y), 1);
  }
  EXPECT_EQ(s.touchMode, 3) << "the mode from before the run";
  EXPECT_EQ(s.touchLock, 0);
  const Seq closing = {{0xA1, 0x01}, {0xA1, 0x02}, {0xA4, 0x00}, {0x04, 0x01}, {0xA2, 0x12}};
  const Seq sequence = rig.frame.Sequence();
  ASSERT_GE(sequence.size(), closing.size());
  EXPECT_EQ(Seq(sequence.end() - 5, sequence.end()), closing);
  EXPECT_EQ(rig.frame.Written().back()[5], 1);
  // Both targets were last seen within a pixel of their place, as the question shows.
  for (const TargetResidual& r : rig.run.Residuals()) {
    EXPECT_TRUE(r.measured);
    EXPECT_LE(r.Distance(), 1);
  }
}

// A person's finger lands a few pixels off the target, and differently at every touch. The run
// does not chase that from one corner to the other: a touch back at a target that lands within
// a pixel is taken, and a correction there moves the other corner's pointer by too little to
// send the finger back again.
TEST(TwoPointRun, AFingerThatLandsDifferentlyEachTimeStillEndsTheRunSoon) {
  const CalPointer misses[] = {{2, -3}, {-3, 2}, {3, 3}, {-2, -2}, {1, -3}, {-3, 1}};
  TwoPointRig rig;
  const TwoPointCal truth{0x40, 0x38, 0xFC0, 0xFA0, {}};
  rig.StartClean();
  std::size_t touches = 0;
  while (rig.run.State().visible && touches < std::size(misses)) {
    Touch(rig, truth, rig.run.State().activeTarget, misses[touches++]);
  }
  EXPECT_FALSE(rig.run.State().visible) << "still open after " << touches << " touches";
  EXPECT_LE(touches, 4u);
  EXPECT_EQ(rig.host.asked, 1);
}

TEST(TwoPointRun, ExitWithoutCorrectionClosesWithoutTheQuestion) {
  TwoPointRig rig;
  rig.StartClean();
  rig.run.Exit();
  EXPECT_EQ(rig.host.asked, 0);
  EXPECT_EQ(rig.host.closed, 1);
  EXPECT_FALSE(rig.run.State().visible);
  EXPECT_EQ(rig.frame.Sequence(), (Seq{{0xA4, 0x00}, {0x04, 0x01}, {0xA2, 0x12}}));
  EXPECT_EQ(rig.frame.Written()[0], MakeReport({0xFD, 0xA4, 0x00, 0, 0, 3, 0}));
}

TEST(TwoPointRun, ClosingQuestionAnswers) {
  struct Case {
    int answer;
    bool stays;
    int stores;
    int resets;
  };
  const Case cases[] = {
      {kSaveYes, false, 1, 0},
      {kSaveNo, false, 0, 1},
      {kSaveCancel, true, 0, 0},
  };
  for (const Case& c : cases) {
    TwoPointRig rig;
    rig.StartClean();
    rig.run.PointerDown(kW - 160, kH - 160);
    RestUntilSteady(rig.run);
    rig.run.Tick();
    rig.run.PointerUp();
    ASSERT_EQ(rig.run.State().activeTarget, CornerTarget::kBottomRight);
    rig.host.answers = {c.answer};
    rig.run.Exit();
    const testing::CalFrameState s = rig.frame.Snapshot();
    EXPECT_EQ(rig.host.asked, 1) << c.answer;
    EXPECT_EQ(rig.run.State().visible, c.stays) << c.answer;
    EXPECT_EQ(rig.host.closed, c.stays ? 0 : 1) << c.answer;
    EXPECT_EQ(s.stores, c.stores) << c.answer;
    EXPECT_EQ(s.resets, c.resets) << c.answer;
    EXPECT_EQ(s.touchMode, c.stays ? 1 : 3) << c.answer;
    if (c.answer == kSaveNo) {
      EXPECT_EQ(rig.run.State().cal.x1, s.factoryTwo.x1) << "read again after the reset";
    }
    if (c.stays) {
      EXPECT_EQ(rig.run.State().activeTarget, CornerTarget::kTopLeft);
      EXPECT_TRUE(rig.run.State().ticking);
    }
  }
}

// A correction the frame does not take ends the run, and the frame is left as it was found: the
// record the run started from goes back, then the touch mode and the view's end requests, and
// the page is told why the view closed.
TEST(TwoPointRun, ACorrectionTheFrameDoesNotTakeEndsTheRunAndRestoresTheFrame) {
  struct Case {
    CalFrame::Fate fate;
    int error;
  };
  for (const Case& c :
       {Case{CalFrame::Fate::kRefuse, ERR_REFUSED}, Case{CalFrame::Fate::kDrop, ERR_NO_REPLY}}) {
    TwoPointRig rig;
    const TwoPointCal start = rig.frame.state.two;
    rig.StartClean();
    ASSERT_EQ(rig.frame.state.touchMode, 1) << "mouse mode while the view is open";
    const CalFrame::Fate fate = c.fate;
    // Only the correction fails; the frame takes the record back.
    const Report restore = BuildWriteTwoPointCal(start);
    rig.frame.fate = [fate, restore](const Report& q) {
      const bool correction = q[1] == 0xA1 && q[2] == 0x01 && q != restore;
      return correction ? fate : CalFrame::Fate::kAnswer;
    };
    rig.Rest(160, 160);
    rig.run.Tick();
    const testing::CalFrameState s = rig.frame.Snapshot();
    EXPECT_FALSE(rig.run.State().visible);
    EXPECT_FALSE(rig.run.State().ticking);
    EXPECT_EQ(rig.host.asked, 0);
    EXPECT_EQ(rig.host.closed, 1);
    EXPECT_EQ(rig.host.lastEnd.abandonedBy, c.error);
    EXPECT_EQ(rig.run.State().abandonedBy, c.error);
    EXPECT_EQ(s.two.x1, start.x1);
    EXPECT_EQ(s.two.y1, start.y1);
    EXPECT_EQ(s.touchMode, 3) << "the mode from before the run";
    const Seq sequence = rig.frame.Sequence();
    ASSERT_GE(sequence.size(), 4u);
    EXPECT_EQ(Seq(sequence.end() - 4, sequence.end()),
              (Seq{{0xA1, 0x01}, {0xA4, 0x00}, {0x04, 0x01}, {0xA2, 0x12}}));
    EXPECT_EQ(rig.frame.Written()[sequence.size() - 4], restore);
    EXPECT_EQ(s.stores, 0) << "nothing is stored";
  }
}

TEST(TwoPointRun, TheModeToRestoreIsTheLastOneRead) {
  TwoPointRig rig;
  const auto refuseModeRead = [](const Report& q) {
    return q[1] == 0xA4 && q[2] == 0x04 ? CalFrame::Fate::kDrop : CalFrame::Fate::kAnswer;
  };
  const auto closingModes = [&rig] {
    std::vector<int> modes;
    for (const Report& r : rig.frame.Written()) {
      if (r[1] == 0xA4 && r[2] == 0x00) modes.push_back(r[5]);
    }
    return modes;
  };
  // No mode was ever read: nothing is put back (there is no mode 0 to ask for).
  rig.frame.fate = refuseModeRead;
  rig.StartClean();
  rig.run.Exit();
  EXPECT_TRUE(closingModes().empty());
  // Read once, it is restored, also after a later run whose read failed.
  rig.frame.fate = nullptr;
  rig.frame.state.touchMode = 2;
  rig.StartClean();
  rig.run.Exit();
  EXPECT_EQ(closingModes(), std::vector<int>{2});
  rig.frame.fate = refuseModeRead;
  rig.StartClean();
  rig.run.Exit();
  EXPECT_EQ(closingModes(), std::vector<int>{2});
}

TEST(TwoPointRun, ScreenChangeRestartsButKeepsTheModeToRestore) {
  TwoPointRig rig;
  rig.run.Start();
  ASSERT_EQ(rig.frame.state.touchMode, 1);
  rig.frame.ClearWritten();
  rig.run.SetScreenSize(1280, 720);
  EXPECT_EQ(rig.frame.Sequence().front(), (std::pair<int, int>{0xA1, 0x03}));
  EXPECT_EQ(rig.run.State().exitButton, (CalRect{444, 334, 152, 52}));
  EXPECT_EQ(rig.run.TargetPoint(CornerTarget::kBottomRight), (CalPointer{1130, 570}));
  rig.run.Exit();
  EXPECT_EQ(rig.frame.state.touchMode, 3);
  // The same size again, or a change while hidden, starts nothing.
  rig.frame.ClearWritten();
  rig.run.SetScreenSize(1920, 1080);
  EXPECT_TRUE(rig.frame.Written().empty());
}

TEST(TwoPointRun, ResidualsShowWhereTheLastSteadyTouchWas) {
  TwoPointRig rig;
  rig.StartClean();
  rig.Rest(kW - 150 + 4, kH - 150 - 2);
  rig.run.Tick();
  const std::vector<TargetResidual> r = rig.run.Residuals();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_FALSE(r[0].measured);
  EXPECT_TRUE(r[1].measured);
  EXPECT_EQ(r[1].dx, 4);
  EXPECT_EQ(r[1].dy, -2);
  EXPECT_EQ(r[1].Distance(), 4);
  EXPECT_EQ(r[1].targetX, kW - 150);
}

// The corners are the screen's: what the corrections at the bottom-right target moved its
// pointer moves the top-left one's the same way by 150 / (W − 150) of it. The question shows the
// top-left error taken before with that added; from half a pixel on the finger goes back there,
// less than that and the run closes.
TEST(TwoPointRun, ACorrectionAtTheOtherTargetThatMovedItSendsTheFingerBack) {
  struct Case {
    int moved;  // pixels the bottom-right pointer moved for its correction
    bool back;
  };
  // 150 / 1770 of 5 pixels is 0.42, of 6 pixels 0.51.
  for (const Case& c : {Case{5, false}, Case{6, true}}) {
    TwoPointRig rig;
    rig.StartClean();
    rig.Rest(150, 150);
    rig.run.Tick();  // an exact hit
    ASSERT_EQ(rig.run.State().activeTarget, CornerTarget::kBottomRight);
    EXPECT_TRUE(rig.run.Residuals()[0].measured);
    rig.run.PointerUp();
    const CalPointer br = CornerTargetPoint(CornerTarget::kBottomRight, kW, kH);
    rig.Rest(br.x + c.moved, br.y);
    rig.run.Tick();  // a correction at the bottom-right, which the pointer follows
    rig.run.PointerMove(br.x, br.y);
    for (int i = 0; i <= kCalSettleTicks; ++i) rig.run.Tick();
    const std::vector<TargetResidual> r = rig.run.Residuals();
    EXPECT_TRUE(r[0].measured);
    EXPECT_EQ(r[0].dx, c.back ? -1 : 0) << c.moved;
    EXPECT_TRUE(r[1].measured);
    EXPECT_EQ(r[1].dx, 0);
    EXPECT_EQ(rig.run.State().visible, c.back) << c.moved;
    EXPECT_EQ(rig.host.asked, c.back ? 0 : 1) << c.moved;
    if (c.back) {
      EXPECT_EQ(rig.run.State().activeTarget, CornerTarget::kTopLeft);
    }
  }
}

TEST(TwoPointRun, RingAnimationCounts) {
  TwoPointRig rig;
  std::vector<int> counts;
  for (int i = 0; i < 8; ++i) {
    rig.run.RingTick();
    counts.push_back(rig.run.State().ringCount);
  }
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 4, 5, 0, 1, 2}));
}

}  // namespace
}  // namespace ostrel
