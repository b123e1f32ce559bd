// The control panel, the device check's buttons and the chart's double-click on the virtual
// frame, without windows.
#include "diagnostics/signal_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "diagnostics/bar_chart_zoom.h"
#include "diagnostics/device_check_control.h"
#include "diagnostics/device_check_layout.h"
#include "diagnostics/signal_scan.h"
#include "support/virtual_rig.h"

namespace ostrel::testing {
namespace {

// One recorder serves both host interfaces. Each callback only counts or stores its argument, so
// the tests can read what the panel or the check asked of its host.
struct RecordingHost : SignalPanelHost, DeviceCheckHost {
  std::vector<bool> startEnabled;
  int drawingTests = 0;
  int placements = 0;
  int hides = 0;
  std::vector<std::chrono::milliseconds> pauses;
  void SetStartEnabled(bool enabled) override { startEnabled.push_back(enabled); }
  void OpenDrawingTest() override { ++drawingTests; }
  void Pause(std::chrono::milliseconds ms) override { pauses.push_back(ms); }
  void PlaceButtons() override { ++placements; }
  void Hide() override { ++hides; }
};

// The panel runs on a virtual 4401 frame with its own scan; the shared diagnostics state is reset
// on entry and on exit.
class PanelTest : public ::testing::Test {
 protected:
  explicit PanelTest(const std::string& profile = "4401") : rig(profile) {
    ResetDiagnosticsState();
    // A no-op sleep, so no cycle actually waits.
    scan.SetSleep([](std::chrono::milliseconds) {});
    panel.SetView(&scan);
  }
  ~PanelTest() override { ResetDiagnosticsState(); }
  // The settings the virtual frame now holds, used to check what reached it.
  vf::SignalSettings Frame() const { return rig.frame->HostSettings(); }

  // Declaration order matters: scan and panel are built from rig.device, and panel also from host,
  // so those members must come first.
  VirtualRig rig;
  SignalScan scan{*rig.device};
  RecordingHost host;
  SignalPanel panel{rig.device.get(), host};
};

TEST_F(PanelTest, StartAndStop) {
  // Touch is turned off on the frame first, so Start reading it back shows in the box.
  panel.Controls().checkTouchEn = 0;
  panel.OnTouchEn();
  ASSERT_EQ(Frame().touchEnable, 0);

  panel.OnStart();
  EXPECT_TRUE(panel.Running());
  EXPECT_EQ(scan.running.load(), 1);
  EXPECT_EQ(scan.started.load(), 1);
  // Start greys out the start button once.
  EXPECT_EQ(host.startEnabled, std::vector<bool>{false});
  EXPECT_EQ(panel.Controls().checkTouchEn, 0) << "read back from the frame";
  // The boxes became the selection: value and power on at start.
  const ScanSelection shared = ProcessScanSelection().Get();
  EXPECT_EQ(shared.showValue, 1);
  EXPECT_EQ(shared.showPower, 1);
  EXPECT_EQ(shared.verdictEnabled, 0);

  panel.OnStop();
  EXPECT_FALSE(panel.Running());
  EXPECT_EQ(scan.running.load(), 0);
  // Stop leaves an LED-on request for the next cycle.
  EXPECT_EQ(scan.ledOnRequest.load(), 1);
  EXPECT_EQ(scan.started.load(), 0);
  EXPECT_EQ(host.startEnabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(panel.Controls().checkTouchEn, 1);
  EXPECT_EQ(Frame().touchEnable, 1) << "a stop always enables touch";
}

TEST_F(PanelTest, StartWithoutAFrameStaysStopped) {
  rig.frame->Unplug();
  panel.OnStart();
  // With no frame answering, the panel stays stopped and the host is never called.
  EXPECT_FALSE(panel.Running());
  EXPECT_EQ(scan.running.load(), 0);
  EXPECT_TRUE(host.startEnabled.empty()) << "the start button stays as it was";
}

TEST_F(PanelTest, ShowAllRestartsOnlyARunningScan) {
  panel.Controls().checkShowAll = 1;
  panel.OnShowAll();
  EXPECT_FALSE(Frame().showAll) << "nothing is sent while stopped";
  EXPECT_TRUE(host.pauses.empty());

  panel.OnStart();
  ASSERT_TRUE(Frame().showAll) << "Start sends it";
  panel.Controls().checkShowAll = 0;
  panel.OnShowAll();
  EXPECT_TRUE(panel.Running());
  EXPECT_FALSE(Frame().showAll);
  // Turning show-all off while running restarts the scan with one kShowAllRestart pause, and the
  // scan is running afterwards.
  EXPECT_EQ(host.pauses, std::vector<std::chrono::milliseconds>{SignalPanel::kShowAllRestart});
}

TEST_F(PanelTest, AutoTestTogglesVerdictsAndAsksForInitPower) {
  // Each press toggles verdicts in the shared selection and asks for init power again.
  panel.OnAutoTest();
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 1);
  EXPECT_EQ(scan.initPowerRequest.load(), 1);
  scan.initPowerRequest = 0;
  panel.OnAutoTest();
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 0);
  EXPECT_EQ(scan.initPowerRequest.load(), 1) << "the second press asks again";
  panel.OnStart();
  // Start hands over the panel's selection and keeps verdicts off.
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 0);
}

// Every later hand-over of the panel's selection keeps the switch "AutoTest" set.
TEST_F(PanelTest, AutoTestHoldsThroughLaterClicks) {
  // Member-function pointers to each click that hands the selection over, each with a name for
  // failure messages.
  const struct {
    const char* what;
    void (SignalPanel::*click)();
  } clicks[] = {{"display box", &SignalPanel::OnDisplayBox},
                {"scan-direction radio", &SignalPanel::OnModeRadio},
                {"开始", &SignalPanel::OnStart}};
  for (const auto& c : clicks) {
    // The shared state is reset and a fresh panel is built for each click, so every round starts
    // with verdicts off. The host is shared across rounds, but its records are not checked here.
    ResetDiagnosticsState();
    SignalPanel fresh(rig.device.get(), host);
    fresh.SetView(&scan);
    fresh.OnAutoTest();
    (fresh.*c.click)();
    EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 1) << c.what;
    EXPECT_EQ(fresh.Selection().verdictEnabled, 1) << c.what;
    fresh.OnAutoTest();
    (fresh.*c.click)();
    EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 0) << "off again after " << c.what;
    // Stopped so the next round begins with the scan idle.
    fresh.OnStop();
  }
}

TEST_F(PanelTest, LedTouchAndDrawing) {
  panel.Controls().checkLedOn = 0;
  // Clearing the LED box sets ledState to 0 and leaves a request for the worker to send it.
  panel.OnLedOn();
  EXPECT_EQ(scan.ledState.load(), 0);
  EXPECT_EQ(scan.ledSetRequest.load(), 1);

  panel.ToggleTouchEn();
  EXPECT_EQ(panel.Controls().checkTouchEn, 0);
  EXPECT_EQ(Frame().touchEnable, 0);

  panel.OnStart();
  // Drawing stops a running scan, re-enables touch and opens the drawing test once.
  panel.OnDraw();
  EXPECT_FALSE(panel.Running());
  EXPECT_EQ(Frame().touchEnable, 1);
  EXPECT_EQ(host.drawingTests, 1);
}

TEST_F(PanelTest, ModeRadioHandsTheModeToTheView) {
  panel.Controls().radioIndex = kModeForward2;
  panel.OnModeRadio();
  EXPECT_EQ(ProcessScanSelection().mode.load(), kModeForward2);
  EXPECT_EQ(panel.Selection().mode, kModeForward2);
}

// Double-click regions from the cases: (800, 20) refreshes the info whether running or not, (800,
// 50) and (764, 20) zoom while running, and (400, 300) does nothing while stopped.
TEST_F(PanelTest, ChartDoubleClick) {
  struct Case {
    bool running;
    int x, y;
    ChartDoubleClick expected;
  };
  const Case cases[] = {
      {true, 800, 20, ChartDoubleClick::kRefreshInfo},
      {false, 800, 20, ChartDoubleClick::kRefreshInfo},
      {true, 800, 50, ChartDoubleClick::kZoom},
      {true, 764, 20, ChartDoubleClick::kZoom},
      {false, 400, 300, ChartDoubleClick::kNothing},
  };
  for (const Case& c : cases) {
    scan.running = c.running ? 1 : 0;
    EXPECT_EQ(OnChartDoubleClick(scan, c.x, c.y), c.expected) << c.x << "," << c.y;
  }

  panel.OnStart();
  // Pausing for zoom stops the scan, leaves an LED-on request and drops the verdict to
  // kVerdictNone; resuming restarts the scan.
  PauseForZoom(scan);
  EXPECT_EQ(scan.running.load(), 0);
  EXPECT_EQ(scan.ledOnRequest.load(), 1);
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
  EXPECT_TRUE(ResumeAfterZoom(scan));
  EXPECT_EQ(scan.running.load(), 1);
  EXPECT_EQ(scan.started.load(), 1);

  int failures = 0;
  SetScanFailedCallback([&] { ++failures; });
  PauseForZoom(scan);
  // With the frame unplugged and the link's device dropped, the resume gets no answer.
  rig.frame->Unplug();
  rig.link->DropDevice();
  EXPECT_FALSE(ResumeAfterZoom(scan)) << "without an answer the chart stays stopped";
  EXPECT_EQ(scan.running.load(), 0);
  EXPECT_EQ(failures, 1) << "the panel is told, as for a failed cycle";
}

class DeviceCheckTest : public PanelTest {
 protected:
  // Built after the base's members, from the same device, scan and host.
  DeviceCheckControl check{*rig.device, scan, host};
};

TEST_F(DeviceCheckTest, StartStopDetectAndLeave) {
  // Before any frame answered the buttons sit 100 pixels in.
  const auto placesOn1920 = [&] {
    return DeviceCheckButtons(
        LayOutDeviceCheck(1920, 1080, DeviceCheckMargins(scan.Geometry()), DeviceCheckTexts{}));
  };
  auto places = placesOn1920();
  // 250 = 100 + 150 and 150 = 100 + 50: the first button sits 150 right of and 50 below the margin
  // corner, which here is the default 100.
  EXPECT_EQ(places[0].x, 250);
  EXPECT_EQ(places[0].y, 150);

  check.OnStart(1920, 1080);
  EXPECT_EQ(DeviceCheckControl::Running().load(), 1);
  EXPECT_EQ(scan.running.load(), 1);
  EXPECT_EQ(host.startEnabled, std::vector<bool>{false});
  EXPECT_GE(host.placements, 1);
  const ScanGeometry g = scan.Geometry();
  places = placesOn1920();
  // After Start the margins come from the frame and the same offsets still hold; the third button
  // sits 100 right of the screen's middle, 960.
  EXPECT_EQ(places[0].x, g.marginX + 150) << "画图";
  EXPECT_EQ(places[2].x, 960 + 100) << "开始";
  EXPECT_EQ(places[0].y, g.marginY + 50);

  // Detect sets its flag, turns verdicts on in the shared selection and asks for init power.
  check.OnDetect();
  EXPECT_EQ(check.Detect(), 1);
  EXPECT_EQ(ProcessScanSelection().verdictEnabled.load(), 1);
  EXPECT_EQ(scan.initPowerRequest.load(), 1);

  // Leaving stops both the check and the scan, hides the window once and re-enables the start
  // button.
  check.Leave();
  EXPECT_EQ(DeviceCheckControl::Running().load(), 0);
  EXPECT_EQ(scan.running.load(), 0);
  EXPECT_EQ(scan.clearCheckRequest.load(), 1) << "the session's picture is to be dropped";
  EXPECT_EQ(host.hides, 1);
  EXPECT_EQ(host.startEnabled, (std::vector<bool>{false, true}));

  // Drawing still opens the test after leaving.
  check.OnDraw();
  EXPECT_EQ(host.drawingTests, 1);
}

TEST_F(DeviceCheckTest, StartWithoutAFrameDoesNotRun) {
  rig.frame->Unplug();
  check.OnStart(1920, 1080);
  EXPECT_EQ(DeviceCheckControl::Running().load(), 0);
  EXPECT_TRUE(host.startEnabled.empty());
}

}  // namespace
}  // namespace ostrel::testing
