// The full-screen drawing test: two fingers draw two lines, the mouse draws where there is no
// touch screen, the keys and "退出", and the pen set-up box reaching the worker's drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointingDevice>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/virtual_frame_control.h"
#include "platform/manual_reset_event.h"
#include "support/virtual_rig.h"
#include "ui/diagnostics/CDrawDlg.h"
#include "ui/diagnostics/CDrawSetupDlg.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::WaitUntil;

const QColor kRed{240, 64, 30};
const QColor kGreen{92, 193, 24};

struct DrawRig {
  DotsMemory dots;  // each test starts with dots mode off
  std::unique_ptr<CDrawDlg> test;

  explicit DrawRig(CDrawDlg::MouseInput mouse = CDrawDlg::MouseInput::kWhenNoTouchScreen) {
    test = std::make_unique<CDrawDlg>(nullptr, mouse, &dots);
    test->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(test.get()));
  }

  QColor At(int x, int y) const {
    const QImage& frame = test->Frame();
    return frame.isNull() ? QColor() : frame.pixelColor(x, y);
  }
  bool WaitForColour(int x, int y, const QColor& colour) {
    return WaitUntil([&] { return At(x, y) == colour; });
  }
  void MouseStroke(QPoint from, QPoint to) {
    QTest::mousePress(test.get(), Qt::LeftButton, {}, from);
    QTest::mouseMove(test.get(), (from + to) / 2);
    QTest::mouseMove(test.get(), to);
    QTest::mouseRelease(test.get(), Qt::LeftButton, {}, to);
  }
};

// Runs `act` on the set-up box once it is the active modal window.
void WhenSetupBoxOpens(std::function<void(CDrawSetupDlg&)> act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* box = qobject_cast<CDrawSetupDlg*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*box);
  });
  poll->start(10);
}

TEST(DrawTest, FillsTheScreenWithTheExitButtonInTheMiddle) {
  DrawRig rig;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(rig.test->geometry(), screen);
  EXPECT_TRUE(rig.test->testAttribute(Qt::WA_AcceptTouchEvents));
  EXPECT_EQ(rig.test->ExitButton()->geometry(),
            QRect(screen.width() / 2 - 76, screen.height() / 2 - 26, 152, 52));

  // Background, the grid every 20 pixels and the exit face under its button.
  ASSERT_TRUE(WaitUntil([&] { return !rig.test->Frame().isNull(); }));
  EXPECT_EQ(rig.At(5, 5), kPageBackground);
  EXPECT_EQ(rig.At(20, 5), kSeparatorColour);
  EXPECT_EQ(rig.At(5, 40), kSeparatorColour);
  EXPECT_EQ(rig.At(21, 21), kPageBackground);
  const QPoint face = rig.test->ExitButton()->geometry().topLeft();
  EXPECT_EQ(rig.test->Frame().copy(QRect(face, QSize(152, 52))),
            Picture(523).copy(0, 0, 152, 52).convertToFormat(QImage::Format_RGB32));
}

TEST(DrawTest, TwoFingersDrawTwoLines) {
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  DrawRig rig;
  EXPECT_FALSE(rig.test->MouseDraws()) << "there is a touch screen now";
  // The mouse does not draw next to a touch screen; it goes first, so by the time the fingers'
  // lines show, its stroke would show as well.
  rig.MouseStroke({100, 900}, {400, 900});

  QWidget* w = rig.test.get();
  QTest::touchEvent(w, touch.get()).press(0, {100, 100}, w).press(1, {100, 600}, w);
  QTest::touchEvent(w, touch.get()).move(0, {250, 100}, w).stationary(1);
  QTest::touchEvent(w, touch.get()).move(0, {400, 100}, w).move(1, {400, 600}, w);
  QTest::touchEvent(w, touch.get()).release(0, {400, 100}, w).release(1, {400, 600}, w);

  ASSERT_TRUE(rig.WaitForColour(330, 100, kRed)) << "the first finger's line";
  ASSERT_TRUE(rig.WaitForColour(330, 600, kRed)) << "the second finger's line";
  EXPECT_EQ(rig.At(170, 100), kRed);
  EXPECT_EQ(rig.At(170, 601), kRed) << "4 pixels wide";
  EXPECT_EQ(rig.At(250, 350), kPageBackground) << "no line joins the two fingers";
  EXPECT_NE(rig.At(50, 310), kRed) << "the stationary finger stays where it is";
  EXPECT_NE(rig.At(250, 900), kRed) << "the mouse drew";
}

TEST(DrawTest, TheMouseDrawsOneLine) {
  DrawRig rig(CDrawDlg::MouseInput::kContact);
  rig.MouseStroke({100, 810}, {400, 810});
  ASSERT_TRUE(rig.WaitForColour(250, 810, kRed));
  EXPECT_EQ(rig.At(350, 811), kRed);
  EXPECT_EQ(rig.At(250, 816), kPageBackground);
  // A new press is a new stroke, not joined to the last one.
  rig.MouseStroke({600, 710}, {700, 710});
  ASSERT_TRUE(rig.WaitForColour(650, 710, kRed));
  EXPECT_NE(rig.At(510, 755), kRed);
}

// The built-in frame's touches come through a touch screen of the tool's own, which is no touch
// screen of the machine: the mouse still draws beside it, and only a real one takes it over.
TEST(DrawTest, TheMouseDrawsBesideTheVirtualFramesTouchScreen) {
  VirtualFrameControl control(std::make_shared<vf::VirtualFrame>(testing::NamedProfile("4401"),
                                                                 testing::QuickFrameOptions()));
  VirtualPointerOutput pointer(control);
  {
    DrawRig rig;
    rig.MouseStroke({100, 810}, {400, 810});
    EXPECT_TRUE(rig.WaitForColour(250, 810, kRed));
  }
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  DrawRig rig;
  rig.MouseStroke({100, 810}, {400, 810});
  QTest::qWait(100);
  EXPECT_NE(rig.At(250, 810), kRed) << "with a touch screen the mouse Qt makes of it would draw";
}

TEST(DrawTest, CClearsAndZTogglesDots) {
  DrawRig rig(CDrawDlg::MouseInput::kContact);
  rig.MouseStroke({100, 810}, {400, 810});
  ASSERT_TRUE(rig.WaitForColour(250, 810, kRed));

  QTest::keyClick(rig.test.get(), Qt::Key_C);
  ASSERT_TRUE(rig.WaitForColour(250, 810, kPageBackground));
  EXPECT_EQ(rig.At(260, 810), kSeparatorColour) << "the grid is back";

  QTest::keyClick(rig.test.get(), Qt::Key_Z);
  EXPECT_TRUE(rig.dots.dotsMode);
  EXPECT_EQ(rig.test->Setup().width, 1);
  // A touch without a move is a disc in dots mode.
  QTest::mousePress(rig.test.get(), Qt::LeftButton, {}, {610, 710});
  ASSERT_TRUE(rig.WaitForColour(613, 710, kRed));
  QTest::mouseRelease(rig.test.get(), Qt::LeftButton, {}, {610, 710});

  QTest::keyClick(rig.test.get(), Qt::Key_Z);
  EXPECT_FALSE(rig.dots.dotsMode);
  EXPECT_EQ(rig.test->Setup().width, 4);
  ASSERT_TRUE(rig.WaitForColour(613, 710, kPageBackground)) << "the discs go with dots mode";
}

TEST(DrawTest, EscapeAndExitStopTheWorkerAndCloseWithOk) {
  for (const bool byButton : {false, true}) {
    DrawRig rig;
    ASSERT_TRUE(rig.test->WorkerRunning());
    if (byButton) {
      QTest::mouseClick(rig.test->ExitButton(), Qt::LeftButton);
    } else {
      QTest::keyClick(rig.test.get(), Qt::Key_Escape);
    }
    EXPECT_FALSE(rig.test->WorkerRunning()) << byButton;
    EXPECT_TRUE(WorkerStoppedEvent().IsSet()) << "the worker acknowledged its stop";
    EXPECT_EQ(rig.test->result(), QDialog::Accepted) << byButton;
    EXPECT_FALSE(rig.test->isVisible()) << byButton;
  }
}

// On a touch screen without a keyboard "退出" is the only way out: a tap on it must press it,
// not draw on the page under it.
TEST(DrawTest, AFingerPressesExit) {
  std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
  DrawRig rig;
  QWidget* w = rig.test.get();
  const QPoint exit = rig.test->ExitButton()->geometry().center();

  // A finger that slides off the button before it lifts presses nothing, and draws nothing.
  QTest::touchEvent(w, touch.get()).press(0, exit, w);
  EXPECT_TRUE(rig.test->ExitButton()->isDown()) << "drawn pressed under the finger";
  QTest::touchEvent(w, touch.get()).move(0, exit + QPoint(0, 200), w);
  EXPECT_FALSE(rig.test->ExitButton()->isDown());
  QTest::touchEvent(w, touch.get()).release(0, exit + QPoint(0, 200), w);
  // A stroke that ends on the button draws, as any stroke does.
  QTest::touchEvent(w, touch.get()).press(1, exit + QPoint(-300, 0), w);
  QTest::touchEvent(w, touch.get()).move(1, exit + QPoint(-200, 0), w);
  QTest::touchEvent(w, touch.get()).release(1, exit, w);
  ASSERT_TRUE(rig.WaitForColour(exit.x() - 250, exit.y(), kRed));
  EXPECT_NE(rig.At(exit.x(), exit.y() + 100), kRed) << "the finger on the button drew";
  ASSERT_TRUE(rig.test->isVisible());

  // A tap on it ends the test.
  QTest::touchEvent(w, touch.get()).press(2, exit, w);
  QTest::touchEvent(w, touch.get()).release(2, exit, w);
  EXPECT_FALSE(rig.test->isVisible());
  EXPECT_EQ(rig.test->result(), QDialog::Accepted);
  EXPECT_FALSE(rig.test->WorkerRunning());
}

TEST(DrawTest, TheSetupBoxChangesThePen) {
  DrawRig rig(CDrawDlg::MouseInput::kContact);
  bool escapeIgnored = false;
  WhenSetupBoxOpens([&](CDrawSetupDlg& box) {
    QTest::keyClick(&box, Qt::Key_Escape);
    escapeIgnored = box.isVisible();
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(box.Button(CDrawSetupDlg::kWidthUp), Qt::LeftButton);
    QTest::mouseClick(box.Button(CDrawSetupDlg::kGreen), Qt::LeftButton);
    QTest::mouseClick(box.Button(CDrawSetupDlg::kOk), Qt::LeftButton);
  });
  QTest::keyClick(rig.test.get(), Qt::Key_X);  // returns when the box has closed
  EXPECT_TRUE(escapeIgnored);
  EXPECT_EQ(rig.test->Setup().width, 7);
  EXPECT_EQ(rig.test->Setup().Colour(), kPenGreen);

  rig.MouseStroke({100, 810}, {400, 810});
  ASSERT_TRUE(rig.WaitForColour(250, 810, kGreen));
  EXPECT_EQ(rig.At(250, 812), kGreen) << "7 pixels wide";
  EXPECT_NE(rig.At(250, 816), kGreen);

  // Cancel leaves the pen as it is.
  WhenSetupBoxOpens([](CDrawSetupDlg& box) {
    QTest::mouseClick(box.Button(CDrawSetupDlg::kWidthDown), Qt::LeftButton);
    QTest::mouseClick(box.Button(CDrawSetupDlg::kCancel), Qt::LeftButton);
  });
  QTest::keyClick(rig.test.get(), Qt::Key_X);
  EXPECT_EQ(rig.test->Setup().width, 7);
}

TEST(DrawSetupBox, ControlsActOnTheBoxsCopy) {
  PenSetup blue;
  blue.colours[0] = kPenBlue;
  CDrawSetupDlg box(blue, nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  EXPECT_TRUE(box.Button(CDrawSetupDlg::kBlue)->isChecked()) << "opens on the pen's colour";
  EXPECT_FALSE(box.Button(CDrawSetupDlg::kRed)->isChecked());

  // With the grid box cleared the grid buttons do nothing.
  QTest::mouseClick(box.Button(CDrawSetupDlg::kGridBox), Qt::LeftButton, {}, QPoint(7, 11));
  QTest::mouseClick(box.Button(CDrawSetupDlg::kGridUp), Qt::LeftButton);
  EXPECT_EQ(box.Setup().gridSize, 20);
  QTest::mouseClick(box.Button(CDrawSetupDlg::kGridBox), Qt::LeftButton, {}, QPoint(7, 11));
  QTest::mouseClick(box.Button(CDrawSetupDlg::kGridDown), Qt::LeftButton);
  EXPECT_EQ(box.Setup().gridSize, 19);

  // The texts follow the buttons.
  const QRect widthText(40, 60, 118, 30);
  const QImage before = box.grab().toImage().copy(widthText);
  QTest::mouseClick(box.Button(CDrawSetupDlg::kWidthDown), Qt::LeftButton);
  EXPECT_EQ(box.Setup().width, 3);
  EXPECT_NE(box.grab().toImage().copy(widthText), before);

  QTest::mouseClick(box.Button(CDrawSetupDlg::kGridBox), Qt::LeftButton, {}, QPoint(7, 11));
  QTest::mouseClick(box.Button(CDrawSetupDlg::kOk), Qt::LeftButton);
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_EQ(box.Setup().gridOn, 0);
  EXPECT_EQ(box.Setup().Colour(), kPenBlue);
}

TEST(DrawSetupBox, Paint) {
  CDrawSetupDlg box(PenSetup{}, nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int right = image.width();
  const int bottom = image.height();
  EXPECT_EQ(image.pixelColor(0, 0), kBandColour);
  EXPECT_EQ(image.pixelColor(0, 120), kBandColour) << "border";
  EXPECT_EQ(image.pixelColor(right - 1, bottom - 1), kBandColour) << "border";
  EXPECT_EQ(image.pixelColor(1, 41), kPageBackground);
  EXPECT_EQ(image.pixelColor(right - 2, bottom - 2), kPageBackground);
  EXPECT_EQ(image.copy(1, 1, 537, 40), Picture(536).convertToFormat(QImage::Format_RGB32));
  for (const QPoint line : {QPoint(5, 100), QPoint(right - 6, 100), QPoint(230, 45),
                            QPoint(230, 94), QPoint(5, 170), QPoint(300, 170)}) {
    EXPECT_EQ(image.pixelColor(line), kSeparatorColour) << line.x() << "," << line.y();
  }
  EXPECT_EQ(image.pixelColor(4, 100), kPageBackground);
  EXPECT_EQ(image.pixelColor(230, 96), kPageBackground);

  // Each radio on its own colour, the grid box on green.
  const struct {
    int control;
    QColor colour;
  } brushes[] = {{CDrawSetupDlg::kRed, kRed},
                 {CDrawSetupDlg::kGreen, kGreen},
                 {CDrawSetupDlg::kYellow, QColor(250, 138, 18)},
                 {CDrawSetupDlg::kBlue, QColor(25, 134, 199)},
                 {CDrawSetupDlg::kGridBox, kGreen}};
  for (const auto& b : brushes) {
    QAbstractButton* control = box.Button(b.control);
    const QPoint corner = control->geometry().bottomRight() - QPoint(1, 1);
    EXPECT_EQ(image.pixelColor(corner), b.colour) << b.control;
  }
}

}  // namespace
}  // namespace ostrel::ui
