// The built-in frame's fingers reach the desktop tool's widgets: in mouse mode as presses,
// drags and releases on the widget under the reported point, in the touch modes as touch
// points (and Qt's mouse events for widgets that take no touch).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTouchEvent>
#include <memory>
#include <vector>

#include "app/finger_pad.h"
#include "app/virtual_frame_control.h"
#include "support/virtual_rig.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "virtualframe/finger_script.h"
#include "wait.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Records what reaches it, in its own coordinates.
class Recorder : public QWidget {
 public:
  struct Seen {
    QEvent::Type type;
    QPoint at;
    Qt::MouseButtons buttons;
    QList<QEventPoint::State> states;

    bool operator==(const Seen&) const = default;
  };
  explicit Recorder(bool touch) {
    setAttribute(Qt::WA_AcceptTouchEvents, touch);
    setGeometry(300, 200, 400, 300);
    show();
  }
  std::vector<Seen> seen;

 protected:
  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        seen.push_back({e->type(), m->position().toPoint(), m->buttons(), {}});
        return true;
      }
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: {
        auto* t = static_cast<QTouchEvent*>(e);
        Seen s{e->type(), t->points().front().position().toPoint(), Qt::NoButton, {}};
        for (const QEventPoint& p : t->points()) s.states.push_back(p.state());
        seen.push_back(s);
        e->accept();
        return true;
      }
      default:
        return QWidget::event(e);
    }
  }
};

struct PointerRig {
  VirtualFrameControl control;
  ui::VirtualPointerOutput output{control};

  static vf::FrameOptions Options() {
    vf::FrameOptions o = testing::QuickFrameOptions();
    o.manualTouchClock = true;
    return o;
  }
  static std::shared_ptr<vf::VirtualFrame> Frame(std::uint8_t touchMode) {
    vf::FrameProfile p = testing::NamedProfile("large");
    p.touchMode = touchMode;
    return std::make_shared<vf::VirtualFrame>(p, Options());
  }
  explicit PointerRig(std::uint8_t touchMode) : control(Frame(touchMode), Options()) {}
  ~PointerRig() {
    control.Frame()->LiftAllFingers();
    Beats(2);
  }

  // The glass point whose reported position lands on screen pixel `p` (1920 × 1080).
  vf::GlassPoint Under(QPoint p) const {
    const vf::FrameGeometry g = control.Frame()->Geometry();
    const double rawX = (p.x() + 0.5) * 32768.0 / 1920.0;
    const double rawY = (p.y() + 0.5) * 32768.0 / 1080.0;
    return {g.bx1 + rawX / g.RawPerMmX(), g.by1 + rawY / g.RawPerMmY()};
  }
  void Beats(int n) {
    for (int i = 0; i < n; ++i) {
      control.Frame()->AdvanceTouchClock(10ms);
      QCoreApplication::sendPostedEvents(&output, QEvent::MetaCall);
    }
  }
  // A finger that lands on `from`, slides to `to` in three beats and lifts.
  void Slide(QPoint from, QPoint to) {
    vf::FingerScript s;
    s.fingers.push_back({10.0, {{0, Under(from)}, {30, Under(to)}}});
    control.Frame()->PlayFingers(s);
    Beats(6);
  }
};

TEST(VirtualPointer, MouseModeFingerPressesDragsAndReleasesOnTheWidgetUnderIt) {
  PointerRig rig(1);
  Recorder target(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  rig.Slide({400, 300}, {460, 300});

  ASSERT_GE(target.seen.size(), 3u);
  using S = Recorder::Seen;
  EXPECT_EQ(target.seen.front(), (S{QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, {}}));
  EXPECT_EQ(target.seen.back(), (S{QEvent::MouseButtonRelease, {160, 100}, Qt::NoButton, {}}));
  for (std::size_t i = 1; i + 1 < target.seen.size(); ++i) {
    EXPECT_EQ(target.seen[i].type, QEvent::MouseMove);
    EXPECT_EQ(target.seen[i].buttons, Qt::LeftButton) << "the left button alone, as a drag";
  }
  EXPECT_EQ(target.seen[target.seen.size() - 2].at, QPoint(160, 100));
}

TEST(VirtualPointer, ATapClicksTheButtonUnderIt) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    PointerRig rig(mode);
    QPushButton button(QStringLiteral("Tap me"));
    button.setGeometry(800, 500, 120, 40);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QPushButton::clicked);
    rig.Slide({860, 520}, {862, 521});
    EXPECT_EQ(clicked.count(), 1);
  }
}

// Two taps in one place make a double click, as a desktop makes of a real frame's mouse or of
// a touch screen: the device check is left that way. A third tap starts afresh, and a second
// tap elsewhere is only a click.
TEST(VirtualPointer, TwoTapsInOnePlaceAreADoubleClick) {
  class DoubleClicks : public QWidget {
   public:
    DoubleClicks() {
      setGeometry(300, 200, 400, 300);
      show();
    }
    std::vector<QPoint> at;

   protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override { at.push_back(e->position().toPoint()); }
  };
  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(60'000);  // however slowly this machine delivers the taps
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    PointerRig rig(mode);
    DoubleClicks target;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    rig.Slide({400, 300}, {401, 300});
    rig.Slide({402, 301}, {402, 301});
    EXPECT_EQ(target.at, std::vector<QPoint>{QPoint(102, 101)});
    rig.Slide({402, 301}, {402, 301});
    EXPECT_EQ(target.at.size(), 1u) << "a third tap is a new first click";
    rig.Slide({600, 450}, {600, 450});
    EXPECT_EQ(target.at.size(), 1u) << "far from the last tap";
  }
  hints->setMouseDoubleClickInterval(interval);
}

TEST(VirtualPointer, TouchModeFingersAreTouchPointsWhereTouchIsTaken) {
  PointerRig rig(3);
  Recorder target(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  const int a = *rig.control.Frame()->PutFinger(rig.Under({350, 250}));
  rig.Beats(1);
  const int b = *rig.control.Frame()->PutFinger(rig.Under({600, 400}));
  rig.Beats(1);
  rig.control.Frame()->MoveFinger(a, rig.Under({360, 250}));
  rig.Beats(1);
  rig.control.Frame()->LiftFinger(a);
  rig.control.Frame()->LiftFinger(b);
  rig.Beats(2);

  using St = QEventPoint::State;
  using S = Recorder::Seen;
  ASSERT_EQ(target.seen.size(), 4u);
  EXPECT_EQ(target.seen[0], (S{QEvent::TouchBegin, {50, 50}, Qt::NoButton, {St::Pressed}}));
  EXPECT_EQ(target.seen[1],
            (S{QEvent::TouchUpdate, {50, 50}, Qt::NoButton, {St::Stationary, St::Pressed}}));
  EXPECT_EQ(target.seen[2],
            (S{QEvent::TouchUpdate, {60, 50}, Qt::NoButton, {St::Updated, St::Stationary}}));
  EXPECT_EQ(target.seen[3],
            (S{QEvent::TouchEnd, {60, 50}, Qt::NoButton, {St::Released, St::Released}}));
}

// The virtual frame's own window is where the mouse is the finger; the pointer leaves it alone.
TEST(VirtualPointer, WindowsMarkedAsIgnoringThePointerGetNothing) {
  PointerRig rig(1);
  Recorder target(false);
  target.setProperty(ui::kIgnoresVirtualPointer, true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  rig.Slide({400, 300}, {460, 300});
  EXPECT_TRUE(target.seen.empty());
}

// The finger touches the screen: where the virtual frame's window lies over a window of the
// tool, the touch is the window's beneath it, in mouse mode and in the touch modes alike.
TEST(VirtualPointer, ATouchUnderTheVirtualFrameWindowReachesTheWindowBeneath) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}}) {
    SCOPED_TRACE("touch mode " + std::to_string(mode));
    PointerRig rig(mode);
    Recorder target(mode != 1);
    target.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&target));
    Recorder cover(false);
    cover.setGeometry(300, 200, 200, 150);
    cover.setProperty(ui::kIgnoresVirtualPointer, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    ASSERT_EQ(QApplication::topLevelAt(QPoint(350, 250)), &cover) << "the cover is on top there";
    rig.Slide({350, 250}, {450, 250});
    EXPECT_TRUE(cover.seen.empty());
    ASSERT_FALSE(target.seen.empty()) << "the stroke was dropped";
    EXPECT_EQ(target.seen.front().type, mode == 1 ? QEvent::MouseButtonPress : QEvent::TouchBegin);
    EXPECT_EQ(target.seen.front().at, QPoint(50, 50));
  }
}

TEST(VirtualPointer, AFrameThatLeavesTheBusReleasesTheHeldButton) {
  PointerRig rig(1);
  Recorder target(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  rig.control.Frame()->PutFinger(rig.Under({400, 300}));
  rig.Beats(2);
  ASSERT_EQ(target.seen.size(), 1u);
  rig.control.Unplug();
  QCoreApplication::sendPostedEvents(&rig.output, QEvent::MetaCall);
  ASSERT_EQ(target.seen.size(), 2u);
  EXPECT_EQ(target.seen[1].type, QEvent::MouseButtonRelease);
}

// Pressing and dragging on the picture of the frame is a finger there, of the chosen size.
TEST(VirtualFrameWindowFingers, PressingThePictureIsAFingerOnTheGlass) {
  PointerRig rig(3);
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  auto* pad = tool.findChild<QWidget*>(QStringLiteral("finger-pad"));
  ASSERT_NE(pad, nullptr);
  tool.SetFingerDiameter(14);
  EXPECT_EQ(tool.findChild<QDoubleSpinBox*>(QStringLiteral("finger-diameter"))->value(), 14);

  const QPoint middle = pad->rect().center();
  QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, middle);
  auto down = rig.control.Frame()->FingersDown();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].diameterMm, 14);
  const vf::FrameGeometry g = rig.control.Frame()->Geometry();
  EXPECT_NEAR(down[0].centre.x, g.Width() / 2, 8) << "the picture's middle is the frame's";
  EXPECT_NEAR(down[0].centre.y, g.Height() / 2, 8);

  QTest::mouseMove(pad, middle + QPoint(40, 0));
  down = rig.control.Frame()->FingersDown();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_GT(down[0].centre.x, g.Width() / 2 + 100) << "dragging moves it";

  QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, middle + QPoint(40, 0));
  EXPECT_TRUE(rig.control.Frame()->FingersDown().empty());
  EXPECT_TRUE(tool.property(ui::kIgnoresVirtualPointer).toBool());
}

// The mouse held on the picture is the finger while the finger's touch presses a widget of
// another window that takes no touch (a button, a page); letting the mouse go lifts the finger
// and ends that press. The real mouse's events go through the window system here, as on a
// desktop.
TEST(VirtualFrameWindowFingers, TheHeldMouseLiftsAFingerWhoseTouchPressesAWidgetWithoutTouch) {
  for (std::uint8_t mode : {std::uint8_t{1}, std::uint8_t{3}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    PointerRig rig(mode);
    Recorder target(false);
    ui::VirtualFrameWindow tool(rig.control);
    tool.move(1100, 0);
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    auto* pad = tool.findChild<QWidget*>(QStringLiteral("finger-pad"));
    ASSERT_NE(pad, nullptr);

    const FingerPad picture(rig.control.Frame()->Geometry(), pad->width(), pad->height());
    double px = 0;
    double py = 0;
    picture.ToPad(rig.Under({400, 300}), px, py);
    const QPoint inWindow = pad->mapTo(&tool, QPointF(px, py).toPoint());
    QTest::mousePress(tool.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    rig.Beats(3);
    ASSERT_EQ(rig.control.Frame()->FingersDown().size(), 1u);
    ASSERT_FALSE(target.seen.empty());
    EXPECT_EQ(target.seen.front().type, QEvent::MouseButtonPress);

    QTest::mouseRelease(tool.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
    EXPECT_TRUE(rig.control.Frame()->FingersDown().empty()) << "the finger lifts with the mouse";
    rig.Beats(3);
    EXPECT_EQ(target.seen.back().type, QEvent::MouseButtonRelease) << "and its press ends";
  }
}

}  // namespace
}  // namespace ostrel
