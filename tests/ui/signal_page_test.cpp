// The signal page on the virtual frame: the panel's Start, Stop and AutoTest, a scan failure,
// and the full-screen chart's stop handshake.
#include <gtest/gtest.h>

#include <QTest>

#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "ui/diagnostics/CColumnNormalDlg.h"
#include "ui/diagnostics/CColumnZoomDlg.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/diagnostics/ColumnSelectDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using ui::ColumnSelectDlg;

const QColor kGood(25, 134, 199);
const QColor kBad(240, 64, 30);

// Pixels of `colour` in a rectangle of the last frame the view showed.
int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixelColor(x, y) == colour;
  }
  return n;
}

struct SignalPageRig : MainWindowRig {
  // The diagnostics' shared state is put back after each test; the window installs its
  // failure callback when it is made.
  explicit SignalPageRig(const std::string& profile = "4401") : MainWindowRig(profile) {
    QTest::mouseClick(window->Button(kButtonBarChart), Qt::LeftButton);
  }
  ~SignalPageRig() { ResetDiagnosticsState(); }
  ColumnSelectDlg& Panel() { return *window->ControlPanel(); }
  ui::CColumnNormalDlg& Chart() { return *window->BarChartView(); }
  void Press(int id) {
    ui::CMybutton* b = Panel().Button(id);
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Waits for a frame drawn after now.
  bool NextFrame() {
    const int shown = Chart().FramesShown();
    return WaitUntil([&] { return Chart().FramesShown() > shown + 1; });
  }
};

TEST(SignalPage, StartDrawsTheLampsAndStopRestoresTouch) {
  SignalPageRig rig;
  QTest::mouseClick(rig.Panel().Box(ColumnSelectDlg::kTouchEn), Qt::LeftButton);
  EXPECT_EQ(rig.control.Frame()->HostSettings().touchEnable, 0);
  rig.Press(ColumnSelectDlg::kStart);
  EXPECT_EQ(rig.Panel().CheckTouchEn(), 0) << "Start reads the frame's touch enable";
  ASSERT_TRUE(rig.Panel().Running());
  EXPECT_FALSE(rig.Panel().Button(ColumnSelectDlg::kStart)->isEnabled());
  EXPECT_EQ(rig.Chart().Scan().running.load(), 1);

  // The X graph fills with value bars above its baseline.
  const int xBase = rig.Chart().Scan().Geometry().xBase;
  ASSERT_TRUE(WaitUntil([&] {
    return CountColour(rig.Chart().Frame(), QRect(2, 60, 800, xBase - 62), kGood) > 1000;
  }));

  rig.Press(ColumnSelectDlg::kStop);
  EXPECT_FALSE(rig.Panel().Running());
  EXPECT_TRUE(rig.Panel().Button(ColumnSelectDlg::kStart)->isEnabled());
  EXPECT_EQ(rig.Chart().Scan().running.load(), 0);
  EXPECT_EQ(rig.control.Frame()->HostSettings().touchEnable, 1);
  // The frame drawn before the stopped tick may still show bars; the ones after do not.
  EXPECT_TRUE(WaitUntil([&] {
    return CountColour(rig.Chart().Frame(), QRect(2, 60, 800, xBase - 62), kGood) == 0;
  })) << "a stopped chart empties its arrays";
}

// The boxes are orange, and green once checked, from the click on.
TEST(SignalPage, PanelBoxesShowTheirStateInColour) {
  SignalPageRig rig;
  const QColor orange(250, 138, 18);
  const QColor green(92, 193, 24);
  auto colourOf = [&](int control) {
    QAbstractButton* box = rig.Panel().Box(control);
    const QImage image = box->grab().toImage();
    return image.pixelColor(image.width() - 2, image.height() / 2);
  };
  EXPECT_EQ(colourOf(ColumnSelectDlg::kValue), green);
  EXPECT_EQ(colourOf(ColumnSelectDlg::kMiddle), green);
  EXPECT_EQ(colourOf(ColumnSelectDlg::kFluctuation), orange);
  QTest::mouseClick(rig.Panel().Box(ColumnSelectDlg::kFluctuation), Qt::LeftButton);
  EXPECT_EQ(colourOf(ColumnSelectDlg::kFluctuation), green);
}

TEST(SignalPage, StartWithoutAFrameStaysStopped) {
  SignalPageRig rig;
  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().Connected(); }));
  rig.Press(ColumnSelectDlg::kStart);
  EXPECT_FALSE(rig.Panel().Running());
  EXPECT_TRUE(rig.Panel().Button(ColumnSelectDlg::kStart)->isEnabled());
  EXPECT_EQ(rig.Chart().Scan().running.load(), 0);
}

TEST(SignalPage, AutoTestShowsTheVerdictOfADeadRange) {
  SignalPageRig rig("dead-range");
  rig.Press(ColumnSelectDlg::kAutoTest);
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 1);
  // Clicks on the radio and a box hand the panel's selection over again; "AutoTest" holds.
  QTest::mouseClick(rig.Panel().Box(ColumnSelectDlg::kMiddle), Qt::LeftButton);
  QTest::mouseClick(rig.Panel().Box(ColumnSelectDlg::kFluctuation), Qt::LeftButton);
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 1);
  rig.Press(ColumnSelectDlg::kStart);
  ASSERT_TRUE(rig.Panel().Running());
  ASSERT_TRUE(WaitUntil([] { return ProcessSignalVerdict().Code() == kVerdictLampRange; }));
  const SignalVerdict v = ProcessSignalVerdict().Get();
  EXPECT_EQ(v.axis, 0);
  EXPECT_NE(v.side, 0);
  // The verdict text in the top-left corner and the large fail mark in the middle.
  ASSERT_TRUE(rig.NextFrame());
  const QImage frame = rig.Chart().Frame();
  EXPECT_GT(CountColour(frame, QRect(5, 0, 400, 40), kBad), 50);
  EXPECT_GT(CountColour(frame, QRect(200, 150, 450, 250), QColor(240, 6, 6)), 500);

  rig.Press(ColumnSelectDlg::kAutoTest);
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 0);
}

TEST(SignalPage, AScanFailureStopsThePanel) {
  SignalPageRig rig;
  rig.Press(ColumnSelectDlg::kStart);
  ASSERT_TRUE(rig.Panel().Running());
  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.Panel().Running(); }));
  EXPECT_TRUE(rig.Panel().Button(ColumnSelectDlg::kStart)->isEnabled());
  EXPECT_EQ(InspectMode().load(), 0);
}

TEST(SignalPage, DoubleClickOpensTheFullScreenChartAndItsCloseWaitsForItsWorker) {
  SignalPageRig rig;
  rig.Press(ColumnSelectDlg::kStart);
  ASSERT_TRUE(rig.Panel().Running());

  int zooms = 0;
  bool zoomDrew = false;
  bool workerGone = false;
  ui::CColumnNormalDlg::runZoom = [&](QDialog& dialog) {
    ++zooms;
    auto& zoom = static_cast<ui::CColumnZoomDlg&>(dialog);
    zoom.show();
    zoomDrew = WaitUntil([&] { return zoom.Chart().FramesShown() > 0; });
    zoom.reject();
    workerGone = !zoom.Chart().WorkerRunning();
  };
  // Over the X edge triple only the device information is refreshed.
  QTest::mouseDClick(&rig.Chart(), Qt::LeftButton, {}, QPoint(800, 20));
  EXPECT_EQ(zooms, 0);
  QTest::mouseDClick(&rig.Chart(), Qt::LeftButton, {}, QPoint(800, 50));
  ui::CColumnNormalDlg::runZoom = nullptr;
  EXPECT_EQ(zooms, 1);
  EXPECT_TRUE(zoomDrew);
  EXPECT_TRUE(workerGone) << "closing waits until the worker has left its loop";
  EXPECT_EQ(rig.Chart().Scan().running.load(), 1) << "the embedded chart scans again";

  rig.Press(ColumnSelectDlg::kStop);
  QTest::mouseDClick(&rig.Chart(), Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_EQ(zooms, 1) << "a stopped chart opens nothing";
}

TEST(SignalPage, AFrameGoneWhileTheChartIsFullScreenStopsThePanel) {
  SignalPageRig rig;
  rig.Press(ColumnSelectDlg::kStart);
  ASSERT_TRUE(rig.Panel().Running());
  ui::CColumnNormalDlg::runZoom = [&](QDialog& zoom) {
    rig.control.Unplug();
    zoom.reject();
  };
  QTest::mouseDClick(&rig.Chart(), Qt::LeftButton, {}, QPoint(400, 300));
  ui::CColumnNormalDlg::runZoom = nullptr;
  EXPECT_EQ(rig.Chart().Scan().running.load(), 0);
  ASSERT_TRUE(WaitUntil([&] { return !rig.Panel().Running(); }));
  EXPECT_TRUE(rig.Panel().Button(ColumnSelectDlg::kStart)->isEnabled());
}

TEST(DeviceCheck, F11OpensItStartDrawsTheEdgesAndEscapeLeaves) {
  MainWindowRig rig;
  ui::CDeviceChcekDlg& check = *rig.window->DeviceCheck();
  QTest::keyClick(rig.window.get(), Qt::Key_F11);
  ASSERT_TRUE(check.isVisible());
  EXPECT_EQ(check.size(), QSize(1920, 1080));
  QTest::mouseClick(check.Button(ui::CDeviceChcekDlg::kStart), Qt::LeftButton);
  EXPECT_EQ(ui::CDeviceChcekDlg::Running().load(), 1);
  EXPECT_FALSE(check.Button(ui::CDeviceChcekDlg::kStart)->isEnabled());
  // Edge bars in the good colour along the top of the lamp frame.
  const ScanGeometry g = check.Scan().Geometry();
  ASSERT_GT(g.marginY, 0);
  ASSERT_TRUE(WaitUntil([&] {
    return CountColour(check.Frame(), QRect(g.marginX, 0, 800, g.marginY - 2), kGood) > 1000;
  }));

  QTest::keyClick(&check, Qt::Key_Escape);
  EXPECT_FALSE(check.isVisible());
  EXPECT_EQ(ui::CDeviceChcekDlg::Running().load(), 0);
  EXPECT_TRUE(check.Button(ui::CDeviceChcekDlg::kStart)->isEnabled());
  ResetDiagnosticsState();
}

TEST(SignalPage, HardwareCheckChordStartsTheTest) {
  MainWindowRig rig;
  rig.window->SendAltChord('D');
  EXPECT_TRUE(rig.window->ControlPanel()->Running());
  rig.window->SendAltChord('F');
  EXPECT_FALSE(rig.window->ControlPanel()->Running());
  ResetDiagnosticsState();
}

}  // namespace
}  // namespace ostrel
