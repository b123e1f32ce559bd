// The main window's hotkeys reach the tool from every one of its windows: the virtual frame's
// window, a window that is not the active one, and the modal boxes and full-screen views, where
// a key that would show another page behind them waits for them to close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "calibration/calibration_page.h"
#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CColumnZoomDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/diagnostics/CDrawDlg.h"
#include "ui/diagnostics/CDrawSetupDlg.h"
#include "ui/diagnostics/CPenTestDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/shell/CAboutDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using ui::ColumnSelectDlg;

// Runs `act` once the active modal window is a shown T other than `besides`. The modal box is
// opened afterwards by the caller, whose call returns when the box has closed. The poll ends
// with its act; a caller that may see no such box deletes it.
template <class T>
QPointer<QTimer> WhenModal(std::function<void(T&)> act, const QWidget* besides = nullptr) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act, besides] {
    auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
    if (box == nullptr || box == besides || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(*box);
  });
  poll->start(10);
  return poll;
}

struct HotkeyRig : MainWindowRig {
  ~HotkeyRig() { ResetDiagnosticsState(); }
  bool PenBoxShown() const { return window->PenBox()->isVisible(); }
};

// Alt+E (the pen-box page) pressed in a modal box or a full-screen view would switch the page
// behind it, out of sight: it does nothing there, and works again once the box or view is
// closed.
TEST(Hotkeys, PageKeysWaitForAModalBoxOrViewToClose) {
  struct Case {
    const char* what;
    std::function<void(HotkeyRig&, bool& shownBehind)> openPressAndClose;
  };
  const auto altE = [](QWidget& w, HotkeyRig& rig, bool& shownBehind) {
    QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
    shownBehind = rig.PenBoxShown();
  };
  const Case cases[] = {
      {"About box",
       [&](HotkeyRig& rig, bool& shownBehind) {
         WhenModal<ui::CAboutDlg>([&](ui::CAboutDlg& box) {
           altE(box, rig, shownBehind);
           box.reject();
         });
         QTest::mouseClick(rig.window->Button(kButtonAbout), Qt::LeftButton);
       }},
      {"drawing test",
       [&](HotkeyRig& rig, bool& shownBehind) {
         WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& test) {
           altE(test, rig, shownBehind);
           test.Exit();
         });
         rig.window->ControlPanel()->OnDraw();
       }},
      {"pen set-up box",
       [&](HotkeyRig& rig, bool& shownBehind) {
         WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& test) {
           WhenModal<ui::CDrawSetupDlg>([&](ui::CDrawSetupDlg& box) {
             altE(box, rig, shownBehind);
             box.reject();
           });
           QTest::keyClick(&test, Qt::Key_X);
           test.Exit();
         });
         rig.window->ControlPanel()->OnDraw();
       }},
      {"device check",
       [&](HotkeyRig& rig, bool& shownBehind) {
         ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
         QTest::keyClick(rig.window.get(), Qt::Key_F11);
         ASSERT_TRUE(check.isVisible());
         altE(check, rig, shownBehind);
         EXPECT_TRUE(check.isVisible());
         QTest::keyClick(&check, Qt::Key_Escape);
       }},
  };
  for (const Case& c : cases) {
    HotkeyRig rig;
    QTest::mouseClick(rig.window->Button(kButtonBarChart), Qt::LeftButton);
    bool shownBehind = true;
    c.openPressAndClose(rig, shownBehind);
    EXPECT_FALSE(shownBehind) << c.what;
    EXPECT_FALSE(rig.PenBoxShown()) << c.what;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.what;
    QTest::keyClick(rig.window.get(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(rig.PenBoxShown()) << c.what << ": closed, the key works again";
  }
}

// F11 pressed in a calibration view would open the device check over it, and the view would
// then be left behind the main window, out of reach of its Escape: F11 waits for the view.
TEST(Hotkeys, F11WaitsForAFullScreenViewToClose) {
  HotkeyRig rig;
  rig.window->ShowPage(kPageAdvanced);
  ui::CAdvancecdDlg& advanced = *rig.window->Advanced();
  QTest::mouseClick(advanced.Button(ui::CAdvancecdDlg::kCalibrationButton), Qt::LeftButton);
  QTest::mouseClick(advanced.Calibration()->Control(kCalStartButton), Qt::LeftButton);
  ui::CCalViewDlg& view = *advanced.Calibration()->TwoPointView();
  ASSERT_TRUE(WaitUntil([&] { return view.isVisible(); }));
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  QTest::keyClick(&view, Qt::Key_F11);
  EXPECT_FALSE(check.isVisible());
  QTest::keyClick(&view, Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return !view.isVisible(); }));
  QTest::keyClick(rig.window.get(), Qt::Key_F11);
  EXPECT_TRUE(check.isVisible()) << "with the view closed F11 opens the check";
  QTest::keyClick(&check, Qt::Key_Escape);
}

// The user's stop reaches the test while the chart is full screen: the full-screen chart ends
// and the embedded chart stays stopped with its panel.
TEST(Hotkeys, AltFDuringTheFullScreenChartStopsTheTest) {
  HotkeyRig rig;
  rig.window->SendAltChord('D');
  ColumnSelectDlg& panel = *rig.window->ControlPanel();
  ASSERT_TRUE(panel.Running());
  bool zoomShown = false;
  WhenModal<ui::CColumnZoomDlg>([&](ui::CColumnZoomDlg& zoom) {
    zoomShown = true;
    QTest::keyClick(&zoom, Qt::Key_F, Qt::AltModifier);
    if (zoom.isVisible()) zoom.reject();  // a hotkey that did nothing leaves the box open
  });
  QTest::mouseDClick(rig.window->BarChartView(), Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_TRUE(zoomShown);
  EXPECT_FALSE(panel.Running());
  EXPECT_TRUE(panel.Button(ColumnSelectDlg::kStart)->isEnabled());
  EXPECT_EQ(rig.window->BarChartView()->Scan().running.load(), 0)
      << "the stopped test is not taken up again when the full-screen chart has gone";
}

TEST(Hotkeys, ReachTheToolFromTheVirtualFrameWindow) {
  HotkeyRig rig;
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  tool.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));

  QTest::keyClick(&tool, Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(rig.PenBoxShown());
  QTest::keyClick(&tool, Qt::Key_F11);
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  EXPECT_TRUE(check.isVisible()) << "F11 opens the device check";
  QTest::keyClick(&check, Qt::Key_Escape);
  EXPECT_FALSE(check.isVisible());
}

// After a box closes no window of the tool may be active (the file chooser's case): a key
// that reaches the main window still runs its hotkey.
TEST(Hotkeys, WorkWhenNoWindowIsActive) {
  HotkeyRig rig;
  {
    QWidget passing(nullptr, Qt::Window);
    passing.show();
    passing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&passing));
  }
  // At once, before the tool gives the keyboard back to its main window.
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
  QTest::keyClick(rig.window.get(), Qt::Key_E, Qt::AltModifier);
  EXPECT_TRUE(rig.PenBoxShown());
}

// Alt+A in the drawing test runs its stops but opens no second test over the first.
TEST(Hotkeys, AltAInTheDrawingTestKeepsOneTest) {
  HotkeyRig rig;
  rig.window->SendAltChord('D');
  ASSERT_TRUE(rig.window->ControlPanel()->Running());
  bool nested = false;
  QPointer<QTimer> second;
  WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& first) {
    rig.window->ControlPanel()->OnStart();
    second = WhenModal<ui::CDrawDlg>(
        [&](ui::CDrawDlg& test) {
          nested = true;
          test.Exit();
        },
        &first);
    QTest::keyClick(&first, Qt::Key_A, Qt::AltModifier);
    first.Exit();
  });
  rig.window->ControlPanel()->OnDraw();
  delete second;
  EXPECT_FALSE(rig.window->ControlPanel()->Running()) << "the hotkey's stop ran";
  EXPECT_FALSE(nested) << "a second test opened over the first";
}

// A box or view that closes gives the keyboard back to the window it was opened from; left to
// itself, the window system may give it to no window of the tool, and no hotkey would be heard.
TEST(Hotkeys, AClosingBoxLeavesItsWindowActive) {
  HotkeyRig rig;
  rig.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(rig.window.get()));
  WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& test) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&test));
    test.Exit();
  });
  rig.window->ControlPanel()->OnDraw();
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == rig.window.get(); }));

  // The drawing test of the device check gives it back to the check.
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  QTest::keyClick(rig.window.get(), Qt::Key_F11);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&check));
  WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& test) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&test));
    test.Exit();
  });
  QTest::mouseClick(check.Button(ui::CDeviceChcekDlg::kDraw), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &check; }));
  QTest::keyClick(&check, Qt::Key_Escape);
  EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == rig.window.get(); }))
      << "and the check, left, gives it to the main window";
}

TEST(Hotkeys, F11AndF1WaitWhileAModalBoxIsOpen) {
  HotkeyRig rig;
  bool checkOpened = true;
  bool aboutOpened = false;
  QPointer<QTimer> about;
  WhenModal<ui::CDrawDlg>([&](ui::CDrawDlg& test) {
    QTest::keyClick(&test, Qt::Key_F11);
    checkOpened = rig.window->DeviceCheck()->isVisible();
    about = WhenModal<ui::CAboutDlg>([&](ui::CAboutDlg& box) {
      aboutOpened = true;
      box.reject();
    });
    QTest::keyClick(&test, Qt::Key_F1);
    test.Exit();
  });
  rig.window->ControlPanel()->OnDraw();
  delete about;
  EXPECT_FALSE(checkOpened) << "a full-screen view behind a modal box could not be used";
  EXPECT_FALSE(aboutOpened) << "no About box over a modal box";
}

}  // namespace
}  // namespace ostrel
