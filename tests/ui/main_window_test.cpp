// The main window's wiring on the offscreen platform: page buttons and hotkeys, the close
// sequence, keys that must do nothing, dragging, and what the band shows.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "calibration/calibration_page.h"
#include "main_window_rig.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/config/CDeviceSetUpDlg.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CPenTestDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using ui::COstrelTestDlg;

// Which of the page widgets are shown, in a fixed order.
std::vector<bool> Shown(const COstrelTestDlg& w) {
  // The order is home, bar chart, control panel, pen box, advanced, hotkeys; every `k...Shown`
  // vector below must follow it.
  return {w.Home()->isVisible(),   w.BarChartView()->isVisible(), w.ControlPanel()->isVisible(),
          w.PenBox()->isVisible(), w.Advanced()->isVisible(),     w.Hotkeys()->isVisible()};
}

const std::vector<bool> kHomeShown = {true, false, false, false, false, false};
// The bar chart page is the only one that shows two widgets: the chart view and its control panel.
const std::vector<bool> kBarChartShown = {false, true, true, false, false, false};
const std::vector<bool> kPenBoxShown = {false, false, false, true, false, false};
const std::vector<bool> kAdvancedShown = {false, false, false, false, true, false};
const std::vector<bool> kHotkeysShown = {false, false, false, false, false, true};

// A missing button fails the test, but `ASSERT_NE` returns only from this helper, so the calling
// case goes on.
void Click(COstrelTestDlg& w, int control) {
  ui::CMybutton* b = w.Button(control);
  ASSERT_NE(b, nullptr) << control;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Keys go to the window itself, so the hotkeys are tested as the window receives them.
void Keys(COstrelTestDlg& w, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(&w, key, modifiers);
}

TEST(MainWindowPages, ButtonsAndHotkeysSwitchPagesAndMarkTheirButton) {
  // One row per way of reaching a page: `what` labels failures, `shown` is the expected visibility
  // and `pressed` the one button that must stay down.
  struct Case {
    const char* what;
    std::function<void(COstrelTestDlg&)> act;
    std::vector<bool> shown;
    int pressed;
  };
  const Case cases[] = {
      {"柱形图", [](COstrelTestDlg& w) { Click(w, kButtonBarChart); }, kBarChartShown,
       kButtonBarChart},
      {"笔盒测试", [](COstrelTestDlg& w) { Click(w, kButtonPenBox); }, kPenBoxShown, kButtonPenBox},
      {"高级功能", [](COstrelTestDlg& w) { Click(w, kButtonAdvanced); }, kAdvancedShown,
       kButtonAdvanced},
      {"快捷键", [](COstrelTestDlg& w) { Click(w, kButtonHotkeys); }, kHotkeysShown,
       kButtonHotkeys},
      {"首页 after 高级功能",
       [](COstrelTestDlg& w) {
         // Advanced is opened first because clicking the button of the page already shown does
         // nothing, so Home must be reached from another page.
         Click(w, kButtonAdvanced);
         Click(w, kButtonHome);
       },
       kHomeShown, kButtonHome},
      {"Alt+E", [](COstrelTestDlg& w) { Keys(w, Qt::Key_E, Qt::AltModifier); }, kPenBoxShown,
       kButtonPenBox},
      {"Alt+Q from the pen box",
       [](COstrelTestDlg& w) {
         // The pen box is opened first so that Alt+Q has to leave a page other than home.
         Click(w, kButtonPenBox);
         Keys(w, Qt::Key_Q, Qt::AltModifier);
       },
       kHomeShown, kButtonHome},
      {"Alt+D on the advanced page shows the bar chart first",
       [](COstrelTestDlg& w) {
         Click(w, kButtonAdvanced);
         Keys(w, Qt::Key_D, Qt::AltModifier);
       },
       kBarChartShown, kButtonBarChart},
      {"Ctrl+Alt+H",
       [](COstrelTestDlg& w) { Keys(w, Qt::Key_H, Qt::AltModifier | Qt::ControlModifier); },
       kBarChartShown, kButtonBarChart},
      {"Alt+X on the home page", [](COstrelTestDlg& w) { Keys(w, Qt::Key_X, Qt::AltModifier); },
       kAdvancedShown, kButtonAdvanced},
      {"Alt+Z from the bar chart",
       [](COstrelTestDlg& w) {
         Click(w, kButtonBarChart);
         Keys(w, Qt::Key_Z, Qt::AltModifier);
       },
       kAdvancedShown, kButtonAdvanced},
      {"the chord of the home page's hardware check",
       [](COstrelTestDlg& w) { w.SendAltChord('D'); }, kBarChartShown, kButtonBarChart},
  };
  // Each case gets a fresh rig, so no case starts from the page another case left.
  for (const Case& c : cases) {
    MainWindowRig rig;
    c.act(*rig.window);
    EXPECT_EQ(Shown(*rig.window), c.shown) << c.what;
    // Every page button is checked: only the pressed one is forced and shows the `kPressed` slice,
    // and the rest show `kNormal`.
    for (const PageButton& b : kPageButtons) {
      ui::CMybutton* button = rig.window->Button(b.control);
      EXPECT_EQ(button->Forced(), b.control == c.pressed) << c.what << " button " << b.control;
      EXPECT_EQ(button->ShownSlice(),
                b.control == c.pressed ? ui::CMybutton::kPressed : ui::CMybutton::kNormal)
          << c.what << " button " << b.control;
    }
  }
}

// The hotkeys must also act on controls of their pages, not only switch pages.
TEST(MainWindowPages, HotkeysReachTheirPages) {
  MainWindowRig rig;
  COstrelTestDlg& w = *rig.window;
  const bool smoothing = w.BarChartView()->Smoothing();
  // Ctrl+Alt+H flips the chart's smoothing, whatever it was.
  Keys(w, Qt::Key_H, Qt::AltModifier | Qt::ControlModifier);
  EXPECT_NE(w.BarChartView()->Smoothing(), smoothing);
  Keys(w, Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(w.BarChartView()->InitPowerRequest());
  // Two presses of Alt+G take the touch-enable box to 0 and then to 1.
  Keys(w, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(w.ControlPanel()->CheckTouchEn(), 0);
  Keys(w, Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(w.ControlPanel()->CheckTouchEn(), 1);

  Click(w, kButtonPenBox);
  // Sub-page 2 is set beforehand, so the expected 0 proves that Alt+X changed it.
  w.Advanced()->ShowSubPage(2);
  Keys(w, Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(w.Advanced()->SubPage(), 0) << "the update group selects the firmware-update page";
}

TEST(MainWindowPages, TheShownPagesButtonDoesNothing) {
  MainWindowRig rig;
  // Writes to the link count detection traffic. Clicking Home while home is shown must not add
  // any.
  const auto before = rig.link->Counters().writes;
  Click(*rig.window, kButtonHome);
  EXPECT_EQ(rig.link->Counters().writes, before) << "no detection rerun";

  Click(*rig.window, kButtonAdvanced);
  rig.window->Advanced()->ShowSubPage(2);
  // A second click on Advanced must keep sub-page 2 instead of resetting it.
  Click(*rig.window, kButtonAdvanced);
  EXPECT_EQ(rig.window->Advanced()->SubPage(), 2) << "the sub-page shown stays";
  EXPECT_EQ(Shown(*rig.window), kAdvancedShown);
}

TEST(MainWindowPages, ShowingTheHomePageDetectsAgain) {
  MainWindowRig rig;
  // Leave home first so the later Home click is a real page switch.
  Click(*rig.window, kButtonPenBox);
  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().Connected(); }));
  rig.control.Replug();
  // Arrival detects at once; the page switch detects again.
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Model().Connected(); }));
  // The count is taken after the reconnection, so only the detection caused by the page switch
  // raises it.
  const auto before = rig.link->Counters().writes;
  Click(*rig.window, kButtonHome);
  EXPECT_GT(rig.link->Counters().writes, before);
  EXPECT_TRUE(rig.window->Home()->Page().Connected());
}

// A frame swapped in while the touch settings or the calibration sub-page is on the screen is
// read as when the page is picked: the page must not go on showing the frame before.
TEST(MainWindowPages, ASubPageOnTheScreenReadsAFrameSwappedInUnderIt) {
  MainWindowRig rig;  // 4401: rotated by 90°, a two-point calibration of its own
  ui::CAdvancecdDlg& advanced = *rig.window->Advanced();
  Click(*rig.window, kButtonAdvanced);
  QTest::mouseClick(advanced.Button(ui::CAdvancecdDlg::kTouchSettingsButton), Qt::LeftButton);
  ASSERT_EQ(advanced.SubPage(), ui::CAdvancecdDlg::kTouchSettingsPage);
  const auto& settings = advanced.TouchSettings()->Settings();
  // Rotation index 1 matches the 90° rotation of profile 4401.
  ASSERT_EQ(settings.State().rotationIndex, 1);

  std::string error;
  ASSERT_TRUE(rig.control.SwitchProfile("skewed-calibration", &error)) << error;
  // The touch settings stay on the screen while the profile changes, and they must show the new
  // frame's rotation without being picked again.
  EXPECT_TRUE(WaitUntil([&] { return settings.State().rotationIndex == 0; }));

  QTest::mouseClick(advanced.Button(ui::CAdvancecdDlg::kCalibrationButton), Qt::LeftButton);
  const CalibrationPage& page = advanced.Calibration()->Page();
  // The calibration line read under the skewed profile must change once 4401 is back.
  const std::string skewed = page.State().Text(kCalDataLine1);
  ASSERT_TRUE(rig.control.SwitchProfile("4401", &error)) << error;
  EXPECT_TRUE(WaitUntil([&] { return page.State().Text(kCalDataLine1) != skewed; }))
      << page.State().Text(kCalDataLine1);
}

TEST(MainWindowKeys, EscapeAndEnterDoNotCloseTheWindow) {
  MainWindowRig rig;
  QSignalSpy ended(rig.window.get(), &COstrelTestDlg::Ended);
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(rig.window.get(), key);
  }
  QTest::keyClick(rig.window.get(), Qt::Key_F4, Qt::AltModifier);
  // Queued events run before the checks, so a close posted by any of these keys would already have
  // taken effect.
  QCoreApplication::processEvents();
  EXPECT_TRUE(rig.window->isVisible());
  EXPECT_EQ(ended.count(), 0);
}

TEST(MainWindowClose, CloseButtonAndWindowCloseEndOnceWithoutWorkers) {
  {
    MainWindowRig rig;
    QSignalSpy ended(rig.window.get(), &COstrelTestDlg::Ended);
    Click(*rig.window, kButtonClose);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(rig.window->isVisible());
  }
  {
    MainWindowRig rig;
    QSignalSpy ended(rig.window.get(), &COstrelTestDlg::Ended);
    // `close()` returning true means the close was accepted; the second call below must not emit
    // `Ended` again.
    EXPECT_TRUE(rig.window->close());
    EXPECT_EQ(ended.count(), 1);
    rig.window->close();
    EXPECT_EQ(ended.count(), 1) << "the close sequence runs once";
  }
}

TEST(MainWindowDrag, APressOnTheBandMovesTheWindow) {
  MainWindowRig rig;
  COstrelTestDlg& w = *rig.window;
  w.move(100, 100);
  const QPoint start = w.pos();
  // (700,40) is in window coordinates and lands on the band; the move to (760,70) must shift the
  // window by (60,30).
  QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(700, 40));
  // The move event is built by hand so that it carries the held left button. Its global position
  // is mapped from the same local point, so a drag worked out from global positions sees the same
  // offset.
  QMouseEvent move(QEvent::MouseMove, QPointF(760, 70), w.mapToGlobal(QPointF(760, 70)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &move);
  QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(760, 70));
  EXPECT_EQ(w.pos(), start + QPoint(60, 30));

  // A press on a page stays on the page.
  const QPoint afterBand = w.pos();
  // The press goes to the home page widget, in its own coordinates; the page keeps it, so the
  // window must not move.
  QTest::mousePress(w.Home(), Qt::LeftButton, {}, QPoint(500, 500));
  QMouseEvent pageMove(QEvent::MouseMove, QPointF(550, 550),
                       w.Home()->mapToGlobal(QPointF(550, 550)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
  QCoreApplication::sendEvent(w.Home(), &pageMove);
  QTest::mouseRelease(w.Home(), Qt::LeftButton, {}, QPoint(550, 550));
  EXPECT_EQ(w.pos(), afterBand);
}

TEST(MainWindowPaint, BandBannerVersionAndStatusIcon) {
  MainWindowRig rig;
  COstrelTestDlg& w = *rig.window;
  // The pixel probes below assume this 1006x713 size.
  EXPECT_EQ(w.size(), QSize(1006, 713));
  ASSERT_TRUE(w.Model().Connected());
  QImage connected = w.grab().toImage();
  EXPECT_EQ(connected.pixelColor(800, 60), ui::kBandColour) << "band";
  EXPECT_EQ(connected.pixelColor(1004, 400), ui::kBandColour) << "border right of the page";
  EXPECT_EQ(connected.pixelColor(500, 600), ui::kPageBackground) << "page";
  // Scans x 60 to 199 and y 12 to 31 for a pixel of lightness above 200.
  bool versionDrawn = false;  // light text over the band between x 60 and 200
  for (int x = 60; x < 200 && !versionDrawn; ++x) {
    for (int y = 12; y < 32 && !versionDrawn; ++y) {
      versionDrawn = connected.pixelColor(x, y).lightness() > 200;
    }
  }
  EXPECT_TRUE(versionDrawn);

  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !w.Model().Connected(); }));
  QImage disconnected = w.grab().toImage();
  // The 20x20 square at (975,100) holds the status icon, and it must change when the frame goes
  // away.
  EXPECT_NE(connected.copy(975, 100, 20, 20), disconnected.copy(975, 100, 20, 20));
  // The left 900x80 of the band must stay the same once the frame is gone.
  EXPECT_EQ(connected.copy(0, 0, 900, 80), disconnected.copy(0, 0, 900, 80))
      << "only the status icon changes on the band";
}

}  // namespace
}  // namespace ostrel
