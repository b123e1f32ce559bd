// The trim page's logic on a scripted frame: each arrow's edge and direction with and without
// the reverse flag, steps, the values shown and the store.
#include "calibration/cal_trim.h"

#include <gtest/gtest.h>

#include "cal_frame.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"

namespace ostrel {
namespace {

using testing::CalFrame;
using Seq = std::vector<std::pair<int, int>>;

// Change of each edge between two records, in the order x1, x2, y1, y2, which differs from the
// record's own x1, y1, x2, y2 order; the defaulted == lets EXPECT_EQ compare whole sets of
// changes.
struct Deltas {
  int x1, x2, y1, y2;
  bool operator==(const Deltas&) const = default;
};

// Later minus earlier for each field, so a press that lowers y2 by 3 gives {0, 0, 0, -3}.
Deltas Between(const TwoPointCal& a, const TwoPointCal& b) {
  return {b.x1 - a.x1, b.x2 - a.x2, b.y1 - a.y1, b.y2 - a.y2};
}

// Step radio 1 gives 3. The four vertical arrows move y1 or y2 the same way whatever the flag;
// with the flag set, each horizontal arrow moves the other x value in the other direction, e.g.
// kLeftLeft raises x1 by 3 plain but lowers x2 by 3 reversed.
TEST(CalTrim, EachArrowMovesItsEdgeByTheStep) {
  struct Case {
    TrimArrow arrow;
    Deltas plain;
    Deltas reversed;
  };
  const Case cases[] = {
      {TrimArrow::kTopUp, {0, 0, 3, 0}, {0, 0, 3, 0}},
      {TrimArrow::kTopDown, {0, 0, -3, 0}, {0, 0, -3, 0}},
      {TrimArrow::kBottomUp, {0, 0, 0, 3}, {0, 0, 0, 3}},
      {TrimArrow::kBottomDown, {0, 0, 0, -3}, {0, 0, 0, -3}},
      {TrimArrow::kLeftLeft, {3, 0, 0, 0}, {0, -3, 0, 0}},
      {TrimArrow::kLeftRight, {-3, 0, 0, 0}, {0, 3, 0, 0}},
      {TrimArrow::kRightLeft, {0, 3, 0, 0}, {-3, 0, 0, 0}},
      {TrimArrow::kRightRight, {0, -3, 0, 0}, {3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    for (int reverse : {0, 1}) {
      // A new frame for each case and flag, so no press starts from values another case left
      // behind.
      CalFrame frame;
      frame.state.reverse = reverse;
      CalTrim trim(frame.Device());
      trim.AdjustTrim(0, 0, 0, 0);  // the page's refresh reads the flag
      trim.SelectStep(1);
      // Copied before the press, which writes the new record into the frame's state.
      const TwoPointCal before = frame.state.two;
      trim.OnArrow(c.arrow);
      EXPECT_EQ(Between(before, frame.state.two), reverse ? c.reversed : c.plain)
          << static_cast<int>(c.arrow) << " reverse " << reverse;
    }
  }
}

// No AdjustTrim here, so the presses use the page's initial flag; step radio 3 is 10 and radio 7,
// which does not exist, keeps it, so two presses add 2 × 10.
TEST(CalTrim, StepTenTwiceOnTheLeftEdgeRaisesX1ByTwenty) {
  CalFrame frame;
  CalTrim trim(frame.Device());
  EXPECT_EQ(trim.Step(), 5) << "the first step";
  trim.SelectStep(3);
  EXPECT_EQ(trim.Step(), 10);
  trim.SelectStep(7);  // no such radio
  EXPECT_EQ(trim.Step(), 10);
  const int x1 = frame.state.two.x1;
  trim.OnArrow(TrimArrow::kLeftLeft);
  trim.OnArrow(TrimArrow::kLeftLeft);
  EXPECT_EQ(frame.state.two.x1, x1 + 20);
}

// The flag comes from the previous read: AdjustTrim saw 0, so the first press (default step 5)
// still raises x1 by 5; that press read the new flag, so the second one lowers x2 by 5.
TEST(CalTrim, TheFlagOfThePreviousAdjustmentDecides) {
  CalFrame frame;
  CalTrim trim(frame.Device());
  trim.AdjustTrim(0, 0, 0, 0);
  frame.state.reverse = 1;
  const TwoPointCal before = frame.state.two;
  trim.OnArrow(TrimArrow::kLeftLeft);  // still as not reversed
  EXPECT_EQ(Between(before, frame.state.two), (Deltas{5, 0, 0, 0}));
  EXPECT_EQ(trim.Reverse(), 1);
  trim.OnArrow(TrimArrow::kLeftLeft);
  EXPECT_EQ(Between(before, frame.state.two), (Deltas{5, -5, 0, 0}));
}

// Looking at the page changes nothing on the frame: the values are read and shown.
TEST(CalTrim, OpeningReadsAndShowsTheValuesWithoutWriting) {
  CalFrame frame;
  frame.state.two = {0x0A, 0x0B0, 0xF00, 0x1, {}};
  CalTrim trim(frame.Device());
  trim.AdjustTrim(0, 0, 0, 0);
  EXPECT_EQ(trim.ValueText(), "A-B0-F00-1");
  // Record, lamp totals, then the reverse flag, with no A1 01 write.
  const Seq expected = {{0xA1, 0x03}, {0xA5, 0x00}, {0xA7, 0x04}};
  EXPECT_EQ(frame.Sequence(), expected);
}

// The frame holds 16-bit values: a press past either end leaves the value at that end instead
// of wrapping round to the other, and a press that changes nothing writes nothing.
TEST(CalTrim, ValuesStopAtTheEndsOfWhatTheFrameHolds) {
  CalFrame frame;
  // x1 = 2, y1 = 0xFFFE, x2 = 0xFFFD, y2 = 3 with the default step 5: lowering x1 gives -3 and
  // lowering y2 gives -2, both held at 0, while raising y1 and x2 passes 0xFFFF and stops there.
  frame.state.two = {2, 0xFFFE, 0xFFFD, 3, {}};
  CalTrim trim(frame.Device());
  for (TrimArrow arrow :
       {TrimArrow::kLeftRight, TrimArrow::kTopUp, TrimArrow::kRightLeft, TrimArrow::kBottomDown}) {
    trim.OnArrow(arrow);
  }
  EXPECT_EQ(frame.state.two.x1, 0);
  EXPECT_EQ(frame.state.two.y1, 0xFFFF);
  EXPECT_EQ(frame.state.two.x2, 0xFFFF);
  EXPECT_EQ(frame.state.two.y2, 0);
  EXPECT_EQ(trim.ValueText(), "0-FFFF-FFFF-0");
  frame.ClearWritten();
  // x1 is already 0: the press still makes its three reads, but no A1 01 write follows.
  trim.OnArrow(TrimArrow::kLeftRight);
  EXPECT_EQ(frame.Sequence(), (Seq{{0xA1, 0x03}, {0xA5, 0x00}, {0xA7, 0x04}}));
  EXPECT_EQ(trim.ValueText(), "0-FFFF-FFFF-0");
}

TEST(CalTrim, FailedReadChangesNothing) {
  CalFrame frame;
  CalTrim trim(frame.Device());
  trim.AdjustTrim(0, 0, 0, 0);
  const std::string shown = trim.ValueText();
  frame.fate = [](const Report& q) {
    return q[1] == 0xA1 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
  };
  frame.ClearWritten();
  trim.OnArrow(TrimArrow::kTopUp);
  EXPECT_EQ(trim.ValueText(), shown);
  // The refused record read ends the press before the lamp totals, the flag read and any write.
  EXPECT_EQ(frame.Sequence(), (Seq{{0xA1, 0x03}}));
}

TEST(CalTrim, StoreReadsWritesAndStoresTwoPoint) {
  CalFrame frame;
  CalTrim trim(frame.Device());
  EXPECT_EQ(trim.StoreToDevice(), kOk);
  // The store path reads the record and lamp totals but not the reverse flag, then writes and
  // stores method 1, which is byte 3 of the last request.
  const Seq expected = {{0xA1, 0x03}, {0xA5, 0x00}, {0xA1, 0x01}, {0xA1, 0x02}};
  EXPECT_EQ(frame.Sequence(), expected);
  EXPECT_EQ(frame.Written().back()[3], 1);
  EXPECT_EQ(frame.state.stores, 1);

  CalFrame refusing;
  // Only requests with sub-command 0x01, here the write, are refused; the store request is never
  // sent, so the frame's store count stays 0.
  refusing.fate = [](const Report& q) {
    return q[2] == 0x01 ? CalFrame::Fate::kRefuse : CalFrame::Fate::kAnswer;
  };
  CalTrim other(refusing.Device());
  EXPECT_EQ(other.StoreToDevice(), ERR_REFUSED);
  EXPECT_EQ(refusing.state.stores, 0) << "nothing stored after a refused write";
}

}  // namespace
}  // namespace ostrel
