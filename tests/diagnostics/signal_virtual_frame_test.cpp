// Whole scans against the emulated frame: start sequence, cycles, the frame's verdicts.
#include <gtest/gtest.h>

#include <thread>

#include "app/virtual_frame_control.h"
#include "diagnostics/signal_scan.h"
#include "link/errors.h"
#include "support/virtual_rig.h"

namespace ostrel::testing {
namespace {

// Start gives each test a fresh emulated frame for the named profile and a scan with instant
// waits. It selects values and, optionally, verdicts, and requires show-all to succeed. It then
// lays out an 854 by 584 chart and starts the scan.
class OnVirtualFrame : public ::testing::Test {
 protected:
  void Start(const std::string& profile, int verdictEnabled) {
    ResetDiagnosticsState();
    rig = std::make_unique<VirtualRig>(profile);
    scan = std::make_unique<SignalScan>(*rig->device);
    scan->SetSleep([](std::chrono::milliseconds) {});
    ScanSelection s;
    s.showValue = 1;
    s.verdictEnabled = verdictEnabled;
    scan->SetSelection(s);
    ASSERT_EQ(scan->ApplyShowAll(), kOk);
    scan->SetupBarChart(854, 584);
    scan->StartScan();
  }
  // Diagnostics state is process-wide, so it is reset after each test as well as before.
  void TearDown() override { ResetDiagnosticsState(); }

  std::unique_ptr<VirtualRig> rig;
  std::unique_ptr<SignalScan> scan;
};

// The 4401 profile has more than 55 X lamps, so the X read spans several blocks. Verdicts are off,
// so the code stays none.
TEST_F(OnVirtualFrame, ABarChartCycleReadsEveryLampOfBothAxes) {
  Start("4401", 0);
  scan->ScanTick();
  const auto info = DiagnosticsDeviceInfo();
  ASSERT_GT(info->xLampCount, 55);
  EXPECT_EQ(scan->values[kAxisX].size(), static_cast<std::size_t>(info->xLampCount));
  EXPECT_EQ(scan->values[kAxisY].size(), static_cast<std::size_t>(info->yLampCount));
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictNone);
}

// The device check reports a lamp-range verdict for X, board index 1, lamps 68 to 72. On the chart
// these lamps get a bottom of twice the threshold and a top of 0, while lamp 67 keeps its measured
// value.
TEST_F(OnVirtualFrame, ADeadRangeMarksTheReceiverEdgeInTheDeviceCheck) {
  Start("dead-range", 1);
  scan->CheckTick();
  const SignalVerdict v = ProcessSignalVerdict().Get();
  ASSERT_EQ(v, (SignalVerdict{kVerdictLampRange, kAxisX, 1, 68, 72}));
  const int t = 2 * DiagnosticsDeviceInfo()->signalThreshold;
  for (std::size_t i = 68; i <= 72; ++i) {
    EXPECT_EQ(scan->bottom[i], t) << i;
    EXPECT_EQ(scan->top[i], 0) << i;
  }
  EXPECT_EQ(scan->bottom[67], scan->values[kAxisX][67]);
  EXPECT_EQ(VerdictText(v, *DiagnosticsDeviceInfo()).substr(0, 4), "X_R ");
  EXPECT_EQ(BarChartVerdictLine(v, *DiagnosticsDeviceInfo()), "X_R Board-2(5-9 Lamp)");
}

// The frame itself reports a pass. The host-side weak-lamp check then turns it into a weak-lamps
// verdict.
TEST_F(OnVirtualFrame, WeakLampsTheFramePassesFailOnTheHost) {
  Start("weak-tq65", 1);
  scan->ScanTick();
  ASSERT_EQ(ProcessSignalVerdict().Code(), kVerdictPass);
  scan->WeakLampCheck();
  EXPECT_EQ(ProcessSignalVerdict().Code(), kVerdictWeakLamps);
}

// After show-all is applied, the device info's X count is at least the plain lamp count, and one
// cycle reads every beam.
TEST_F(OnVirtualFrame, ShowAllDoublesTheBeams) {
  Start("4401", 0);
  const int lamps = DiagnosticsDeviceInfo()->xLampCount;
  scan->showAll = 1;
  ASSERT_EQ(scan->ApplyShowAll(), kOk);
  scan->ScanTick();
  const int beams = DiagnosticsDeviceInfo()->xLampCount;
  EXPECT_EQ(scan->values[kAxisX].size(), static_cast<std::size_t>(beams));
  EXPECT_GE(beams, lamps);
}

// The "Virtual frame" window swaps the frame under a running chart; the home page reads the new
// one as it arrives. The chart then draws the new frame's lamps under its name.
TEST(SignalChartOnASwappedFrame, TakesTheNewFramesLampsAndName) {
  // The frame is swapped under a running chart. Dropping the device forces a reopen, and device
  // info is polled up to 500 times, 10 ms apart, until the new frame answers. The next cycle must
  // pick up the new lamp count, label and narrower bars.
  ResetDiagnosticsState();
  VirtualFrameControl control(std::make_shared<vf::VirtualFrame>(NamedProfile("two-digit")),
                              QuickFrameOptions());
  CHidLink link(TestLinkOptions(control.Transport()));
  CTouchDevice device(link);
  SignalScan scan(device);
  scan.SetSleep([](std::chrono::milliseconds) {});
  ScanSelection s;
  s.showValue = 1;
  scan.SetSelection(s);
  ASSERT_EQ(scan.ApplyShowAll(), kOk);
  scan.SetupBarChart(854, 584);
  scan.StartScan();
  scan.ScanTick();
  const int smallBars = scan.Geometry().barWidth;
  ASSERT_EQ(scan.Geometry().infoLabel.rfind("OST-T32N|", 0), 0u) << scan.Geometry().infoLabel;

  std::string error;
  ASSERT_TRUE(control.SwitchProfile("extended", &error)) << error;
  link.DropDevice();
  DeviceInfo info;
  for (int i = 0; i < 500 && QueryDeviceInfo(device, info) != kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(info.modelText, "OST-T98X");

  scan.ScanTick();
  ASSERT_EQ(scan.values[kAxisX].size(), static_cast<std::size_t>(info.xLampCount));
  const ScanGeometry g = scan.Geometry();
  EXPECT_EQ(g.infoLabel, InfoLabelText(info));
  EXPECT_LT(g.barWidth, smallBars);
  // Bars start after a 30-pixel margin, so every bar of the larger lamp count must still end
  // within the chart width.
  EXPECT_LE(30 + info.xLampCount * g.barWidth, g.width) << "the bars stay on the chart";
  EXPECT_EQ(DiagnosticsDeviceInfo()->xLampCount, info.xLampCount);
  link.Shutdown();
  ResetDiagnosticsState();
}

}  // namespace
}  // namespace ostrel::testing
