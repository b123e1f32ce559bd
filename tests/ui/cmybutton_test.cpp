// The skinned button's slices: never skinned, forced, hover and its timer, disabled.
#include "ui/shell/CMybutton.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QTest>
#include <QWidget>

#include "ui/resources/pictures.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::WaitUntil;

// Picture id handed both to SetSkin and to Picture in Slice; slice s starts at x = s × 152, so
// slice 2 spans x 304 to 455.
constexpr int kStrip = 510;  // 152 × 52 slices

struct ButtonRig {
  QWidget window;
  CMybutton* button;
  // With skinned false SetSkin is never called, which is the case NeverSkinnedDrawsNothing checks.
  explicit ButtonRig(bool skinned = true) {
    window.setGeometry(100, 100, 400, 200);
    button = new CMybutton(1002, QStringLiteral("重新检测"), &window);
    button->setGeometry(100, 50, 152, 52);
    if (skinned) button->SetSkin(kStrip, 52, 152);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window sits at (100, 100), so parking the cursor at the screen origin keeps every test
    // from starting in hover.
    QCursor::setPos(0, 0);
  }
  // repaint paints at once rather than queueing, so ShownSlice can be read on the very next line.
  void Paint() { button->repaint(); }
  void MoveOver() {
    // Both the real cursor and a move event are set: hover begins on the event, and
    // HoverEndsWhenTheCursorLeaves shows it then follows where the real cursor is.
    QCursor::setPos(button->mapToGlobal(QPoint(20, 20)));
    QTest::mouseMove(button, QPoint(20, 20));
  }
  // The slice as the button shows it on screen.
  QImage Grab() { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  static QImage Slice(int s) {
    return Picture(kStrip).copy(s * 152, 0, 152, 52).convertToFormat(QImage::Format_RGB32);
  }
};

TEST(CMybutton, NeverSkinnedDrawsNothing) {
  ButtonRig rig(false);
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), -1);
  rig.button->DrawSlice(CMybutton::kPressed);
  EXPECT_EQ(rig.button->ShownSlice(), -1);
}

TEST(CMybutton, PaintsTheSliceOfItsState) {
  ButtonRig rig;
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kNormal);
  EXPECT_EQ(rig.Grab(), ButtonRig::Slice(CMybutton::kNormal));

  rig.MoveOver();
  EXPECT_TRUE(rig.button->Hovering());
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kHover);
  EXPECT_EQ(rig.Grab(), ButtonRig::Slice(CMybutton::kHover));

  rig.button->setDown(true);
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kPressed);
  rig.button->setDown(false);

  rig.button->DrawSlice(7);
  EXPECT_EQ(rig.button->ShownSlice(), -1) << "a state beyond 3 draws nothing";
}

TEST(CMybutton, HoverEndsWhenTheCursorLeaves) {
  ButtonRig rig;
  rig.MoveOver();
  ASSERT_TRUE(rig.button->Hovering());
  // After 120 ms with the cursor still on the button, hover holds rather than lapsing on its own.
  QTest::qWait(120);
  EXPECT_TRUE(rig.button->Hovering()) << "the cursor is still over it";
  // Window point (380, 180) lies outside the button's rectangle, x 100 to 251 and y 50 to 101, and
  // no mouse event is sent, so only the real cursor position can end hover.
  QCursor::setPos(rig.window.mapToGlobal(QPoint(380, 180)));
  EXPECT_TRUE(WaitUntil([&] { return !rig.button->Hovering(); }));
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kNormal);
}

TEST(CMybutton, ForcedPressedStaysUnderTheMouse) {
  ButtonRig rig;
  // MarkSelected shows kPressed at once, with no Paint, and the slice then holds through hover and
  // its end until MarkNormal clears Forced.
  rig.button->MarkSelected();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kPressed);
  rig.MoveOver();
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kPressed);
  QCursor::setPos(0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !rig.button->Hovering(); }));
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kPressed);

  rig.button->MarkNormal();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kNormal);
  EXPECT_FALSE(rig.button->Forced());
}

TEST(CMybutton, DisabledShowsSliceThreeUnlessForced) {
  ButtonRig rig;
  // Disabled wins over hover, yet MarkSelected wins over disabled.
  rig.button->setEnabled(false);
  rig.MoveOver();
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kDisabled);
  EXPECT_EQ(rig.Grab(), ButtonRig::Slice(CMybutton::kDisabled));

  rig.button->MarkSelected();
  rig.Paint();
  EXPECT_EQ(rig.button->ShownSlice(), CMybutton::kPressed);
}

}  // namespace
}  // namespace ostrel::ui
