// The full-screen calibration views and the save question on the offscreen screen: the views
// cover the screen, take the mouse and Escape, run on their own timers until the frame holds
// the corrected values, paint their targets and residuals, and only the run closes them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "calibration/cal_frame.h"
#include "ui/calibration/CCal9ViewDlg.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CSaveCaldataDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::CalFrame;
using ostrel::testing::WaitUntil;

// Answers the save question and counts it; restores the box afterwards.
struct Answering {
  // The value the hook returns as the box's answer.
  int answer;
  int asked = 0;
  // Runs inside the hook, so a test can look at the screen while the question is open.
  std::function<void()> whileAsked;

  // The hook stands in for the modal box, and the destructor clears it again.
  explicit Answering(int a) : answer(a) {
    CSaveCaldataDlg::SetAnswerHookForTests([this] {
      ++asked;
      if (whileAsked) whileAsked();
      return answer;
    });
  }
  ~Answering() { CSaveCaldataDlg::SetAnswerHookForTests({}); }
};

// Checks every pixel of area, bottom and right edges included, and stops at the first exact match.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

QImage Grab(QWidget* w) {
  // Converting to RGB32 gives every grab the same format before pixels are compared with QColor.
  return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(TwoPointView, CoversTheScreenAndEscapeClosesAnUnchangedRun) {
  CalFrame frame;
  int closed = 0;
  CCalViewDlg view(frame.Device(), nullptr);
  view.SetOnViewClosed([&](const CalRunEnd&) { ++closed; });
  // Before StartTwoPointCal the view is hidden but already reports that it is animating.
  EXPECT_TRUE(view.isHidden());
  EXPECT_TRUE(view.Animating());
  view.StartTwoPointCal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.geometry(), view.screen()->geometry());
  // StartTwoPointCal covers the whole 1920x1080 offscreen screen, starts the view's timer and puts
  // the frame in touch mode 1.
  EXPECT_EQ(view.size(), QSize(1920, 1080));
  EXPECT_TRUE(view.Ticking());
  EXPECT_EQ(frame.Snapshot().touchMode, 1);
  EXPECT_EQ(view.Button(CCalViewBase::kExit)->geometry(), QRect(764, 514, 152, 52));
  EXPECT_EQ(view.Button(CCalViewBase::kReset)->geometry(), QRect(1004, 514, 152, 52));
  EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);

  // The window system's close request does not end a run.
  EXPECT_FALSE(view.close());
  EXPECT_TRUE(view.isVisible());

  // Escape ends a run that changed nothing without asking to save, stops the timer, calls the
  // closed callback once and puts touch mode 3 back.
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_TRUE(view.isHidden());
  EXPECT_FALSE(view.Ticking());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(frame.Snapshot().touchMode, 3);
}

TEST(TwoPointView, HeldTouchesCorrectTheFrameAndTheAnswerStoresIt) {
  CalFrame frame;
  int closed = 0;
  CCalViewDlg view(frame.Device(), nullptr);
  view.SetOnViewClosed([&](const CalRunEnd&) { ++closed; });
  view.StartTwoPointCal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // The press is held on the top-left target until the run moves on to the bottom-right one.
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
  ASSERT_TRUE(WaitUntil(
      [&] { return view.Run().State().activeTarget == CornerTarget::kBottomRight; }, 10000));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));

  const TwoPointCal before = frame.Snapshot().two;
  // Presses 7 px right of and 4 px above the bottom-right target at (1770, 930), which is (1777,
  // 926).
  const QPoint off(1920 - 150 + 7, 1080 - 150 - 4);
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, off);
  ASSERT_TRUE(WaitUntil([&] { return frame.Snapshot().two.x2 != before.x2; }, 10000));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, off);
  const TwoPointCal corrected = frame.Snapshot().two;
  // Every steady tick adds the same error again until the finger lifts.
  EXPECT_GE(corrected.x2 - before.x2, 7);
  // So x2 grows by a multiple of 7 and y2 shrinks by a multiple of 4.
  EXPECT_EQ((corrected.x2 - before.x2) % 7, 0);
  EXPECT_EQ((before.y2 - corrected.y2) % 4, 0);

  Answering yes(kSaveYes);
  QImage behindTheQuestion;
  // The grab runs inside the answer hook, so it shows the view as it stands behind the question.
  yes.whileAsked = [&] { behindTheQuestion = Grab(&view); };
  QTest::mouseClick(view.Button(CCalViewBase::kExit), Qt::LeftButton);
  EXPECT_EQ(yes.asked, 1);
  EXPECT_TRUE(view.isHidden());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(frame.Snapshot().storedTwo.x2, frame.Snapshot().two.x2);
  EXPECT_EQ(frame.Snapshot().touchMode, 3);
  // Both residuals stand beside their targets while the question is open: the bottom-right
  // one 8 px off in red, the top-left one, which the finger hit, in the band's colour.
  ASSERT_FALSE(behindTheQuestion.isNull());
  // Each residual area lies 95 px beyond its target towards the centre: the top-left one starts at
  // 150 + 95 = 245, and the bottom-right one starts at 1920 - 150 - 95 - 118 = 1557 and 1080 - 150
  // - 95 - 28 = 807.
  EXPECT_TRUE(HasColour(behindTheQuestion, QRect(245, 245, 118, 28), kBandColour));
  EXPECT_TRUE(HasColour(behindTheQuestion,
                        QRect(1920 - 150 - 95 - 118, 1080 - 150 - 95 - 28, 118, 28),
                        kWarningColour));
}

TEST(TwoPointView, PaintsTargetsCrossHairsAndTheHint) {
  CalFrame frame;
  CCalViewDlg view(frame.Device(), nullptr);
  view.StartTwoPointCal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage image = Grab(&view);
  // The two targets at (150, 150) and (1770, 930) are drawn in the band colour, and their cross
  // hairs in the lighter blue.
  EXPECT_EQ(image.pixelColor(150, 150), kBandColour);
  EXPECT_EQ(image.pixelColor(1770, 930), kBandColour);
  EXPECT_EQ(image.pixelColor(100, 150), QColor(193, 213, 232));
  EXPECT_EQ(image.pixelColor(1770, 1000), QColor(193, 213, 232));
  EXPECT_TRUE(HasColour(image, QRect(400, 270, 1100, 40), kWarningColour));
  EXPECT_EQ(image.pixelColor(960, 800), kPageBackground);
  QTest::keyClick(&view, Qt::Key_Escape);
}

TEST(NinePointView, FeedBackTakesTheCentreThenAsksOnEscape) {
  CalFrame frame;
  frame.state.mode = CAL_MODE_NINE_POINT;
  int closed = 0;
  CCal9ViewDlg view(frame.Device(), nullptr);
  view.SetOnViewClosed([&](const CalRunEnd&) { ++closed; });
  // With method 0, the test expects the run to take the centre point (960, 540) first.
  view.StartNinePointCal(0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.size(), QSize(1920, 1080));
  EXPECT_EQ(view.Button(CCalViewBase::kExit)->geometry(), QRect(789, 703, 101, 34));
  EXPECT_EQ(frame.Snapshot().touchMode, 3) << "the nine-point view keeps the touch mode";

  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(960, 540));
  ASSERT_TRUE(WaitUntil([&] { return view.Run().State().calStep == 1; }, 10000));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(960, 540));

  const QImage image = Grab(&view);
  // Once the first step is done, the corner targets and the centre are all drawn in the band
  // colour.
  for (const CalPointer t : {CalPointer{60, 33}, CalPointer{1860, 1047}, CalPointer{960, 540}}) {
    EXPECT_EQ(image.pixelColor(t.x, t.y), kBandColour) << t.x << "," << t.y;
  }
  // The top-left cross hair runs to the screen's edge, the others stop 220 px from the target.
  EXPECT_EQ(image.pixelColor(0, 33), QColor(193, 213, 232));
  EXPECT_EQ(image.pixelColor(960 - 230, 540), kPageBackground);

  // Answering no still ends the run, and the frame counts one reset.
  Answering no(kSaveNo);
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_EQ(no.asked, 1);
  EXPECT_TRUE(view.isHidden());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(frame.Snapshot().resets, 1);
}

TEST(NinePointView, RightButtonMovesCountButItsPressDoesNot) {
  CalFrame frame;
  CCal9ViewDlg view(frame.Device(), nullptr);
  view.StartNinePointCal(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  // A right-button press must not put the finger down.
  QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(60, 33));
  EXPECT_FALSE(view.Run().State().finger.down);
  QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(60, 33));

  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 33));
  // A move that carries only the right button still moves the finger, to x 70.
  QMouseEvent rightMove(QEvent::MouseMove, QPointF(70, 40), view.mapToGlobal(QPointF(70, 40)),
                        Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &rightMove);
  EXPECT_EQ(view.Run().State().finger.x, 70);
  QMouseEvent bothMove(QEvent::MouseMove, QPointF(80, 50), view.mapToGlobal(QPointF(80, 50)),
                       Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &bothMove);
  EXPECT_EQ(view.Run().State().finger.x, 70) << "two buttons are not a move of the finger";
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
  QTest::keyClick(&view, Qt::Key_Escape);
  EXPECT_TRUE(view.isHidden());
}

TEST(SaveCaldataBox, OnlyItsButtonsEndIt) {
  struct Case {
    int button;
    int result;
  };
  // Escape, Return and close all leave the box open; only the clicked button ends DoModal, which
  // then returns 1, 7 or 2.
  for (const Case c : {Case{CSaveCaldataDlg::kYes, 1}, Case{CSaveCaldataDlg::kNo, 7},
                       Case{CSaveCaldataDlg::kCancel, 2}}) {
    CSaveCaldataDlg box(nullptr);
    EXPECT_EQ(box.Button(CSaveCaldataDlg::kNo)->geometry(), QRect(149, 130, 75, 25));
    bool stayedOpen = false;
    // A zero timer runs this inside DoModal's event loop, once the box is showing.
    QTimer::singleShot(0, &box, [&] {
      QTest::keyClick(&box, Qt::Key_Escape);
      QTest::keyClick(&box, Qt::Key_Return);
      box.close();
      stayedOpen = box.isVisible();
      QTest::mouseClick(box.Button(c.button), Qt::LeftButton);
    });
    EXPECT_EQ(box.DoModal(), c.result);
    EXPECT_TRUE(stayedOpen);
  }
}

TEST(SaveCaldataBox, PaintsItsBandAndQuestion) {
  CSaveCaldataDlg box(nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage image = Grab(&box);
  // The outer frame, the band and the page background sit at fixed points, and the question is
  // drawn in black within its line.
  EXPECT_EQ(image.pixelColor(0, 0), kAboutOuterColour);
  EXPECT_EQ(image.pixelColor(300, 20), kBandColour);
  EXPECT_EQ(image.pixelColor(10, 60), kPageBackground);
  EXPECT_TRUE(HasColour(image, QRect(50, 80, 250, 24), Qt::black));
}

}  // namespace
}  // namespace ostrel::ui
