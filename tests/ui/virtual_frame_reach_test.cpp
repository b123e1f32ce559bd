// The "Virtual frame" window stays in reach over the full-screen windows where a finger on the
// frame is what one tries: it goes above them as they open, and the mouse on its picture is a
// finger while they run (a box modal to the whole tool would block the window).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/diagnostics/CDrawDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/simulation/CSimulationDlg.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::MainWindowRig;

// Which of the watched windows were raised, and which shown, in the order it happened.
class StackWatch : public QObject {
 public:
  StackWatch() { QCoreApplication::instance()->installEventFilter(this); }
  ~StackWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

  QWidget* tool = nullptr;
  // After a window other than the tool was shown, the tool was raised.
  bool RaisedAfterShown(const QWidget* view) const {
    bool shown = false;
    for (const auto& [w, type] : events_) {
      if (w == view && type == QEvent::Show) shown = true;
      if (shown && w == tool && type == QEvent::ZOrderChange) return true;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched->isWidgetType() &&
        (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange)) {
      const auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow()) events_.emplace_back(w, event->type());
    }
    return false;
  }

 private:
  std::vector<std::pair<const QWidget*, QEvent::Type>> events_;
};

struct ReachRig {
  MainWindowRig rig{"large"};
  VirtualFrameWindow tool{rig.control};
  QWidget* pad = nullptr;
  StackWatch watch;

  ReachRig() {
    tool.move(1100, 0);
    tool.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tool));
    pad = tool.findChild<QWidget*>(QStringLiteral("finger-pad"));
    watch.tool = &tool;
  }
  // A press and a release of the real mouse on the middle of the picture, through the window
  // system (which makes the window it presses active): whether a finger went down in between.
  bool FingerFromThePad() {
    // Once the view is on the screen the window goes above it, shown anew; a person presses
    // it when it is there.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&tool));
    tool.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&tool));
    const QPoint at = pad->mapTo(&tool, pad->rect().center());
    QTest::mousePress(tool.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    const bool down = !rig.control.Frame()->FingersDown().empty();
    QTest::mouseRelease(tool.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    return down;
  }
  // The keys are in `view` itself (a view counts as active while its transient child, this
  // window, has them).
  static bool KeysIn(const QWidget* view) {
    return QTest::qWaitFor(
        [view] { return QGuiApplication::focusWindow() == view->windowHandle(); });
  }
  // A window manager keeps a transient window above its parent, also over a full-screen one.
  bool Above(const QWidget* view) const {
    return tool.windowHandle() != nullptr &&
           tool.windowHandle()->transientParent() == view->windowHandle();
  }
};

TEST(VirtualFrameReach, TheDrawingTestLeavesThePadAboveItAndInReach) {
  ReachRig r;
  ASSERT_NE(r.pad, nullptr);
  bool raised = false;
  bool finger = false;
  QTimer::singleShot(0, [&] {
    auto* test = qobject_cast<CDrawDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(test, nullptr);
    raised = r.watch.RaisedAfterShown(test) && r.Above(test);
    finger = r.FingerFromThePad();
    // The finger lifted, the keys are the test's again: Escape leaves it.
    if (ReachRig::KeysIn(test)) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
      ADD_FAILURE() << "the keys stayed with the virtual frame's window";
      test->Exit();
    }
  });
  CDrawDlg::Run(r.rig.window->ControlPanel());
  EXPECT_TRUE(raised);
  EXPECT_TRUE(finger);
  EXPECT_EQ(r.tool.windowHandle()->transientParent(), nullptr) << "the test has gone";
}

TEST(VirtualFrameReach, TheSimulationPageLeavesThePadAboveIt) {
  ReachRig r;
  ASSERT_NE(r.pad, nullptr);
  CSimulationDlg page(*r.rig.device, r.rig.window.get());
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_TRUE(r.watch.RaisedAfterShown(&page));
  EXPECT_TRUE(r.Above(&page));
  EXPECT_TRUE(r.FingerFromThePad());
  EXPECT_TRUE(ReachRig::KeysIn(&page)) << "the keys go back to the page";
}

TEST(VirtualFrameReach, TheDeviceCheckAndItsDrawingTestLeaveThePadAboveThem) {
  ReachRig r;
  ASSERT_NE(r.pad, nullptr);
  CDeviceChcekDlg& check = *r.rig.window->DeviceCheck();
  QTest::keyClick(r.rig.window.get(), Qt::Key_F11);
  ASSERT_TRUE(check.isVisible());
  EXPECT_TRUE(r.watch.RaisedAfterShown(&check));
  EXPECT_TRUE(r.Above(&check));
  EXPECT_TRUE(r.FingerFromThePad());
  EXPECT_TRUE(ReachRig::KeysIn(&check)) << "the keys go back to the check";

  // "画图" from the check: the test opens over it, and the pad still goes above.
  bool raised = false;
  bool finger = false;
  QTimer::singleShot(0, [&] {
    auto* test = qobject_cast<CDrawDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(test, nullptr);
    raised = r.watch.RaisedAfterShown(test) && r.Above(test);
    finger = r.FingerFromThePad();
    test->Exit();
  });
  QTest::mouseClick(check.Button(CDeviceChcekDlg::kDraw), Qt::LeftButton);
  EXPECT_TRUE(raised);
  EXPECT_TRUE(finger);
  EXPECT_TRUE(r.Above(&check)) << "back above the check once the test has gone";
  check.Leave();
  ResetDiagnosticsState();
}

}  // namespace
}  // namespace ostrel::ui
