// Geometry of the bar chart and the device check, and the hovered lamp.
#include <gtest/gtest.h>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"
#include "support/virtual_rig.h"

namespace ostrel::testing {
namespace {

// An 854 x 584 chart. Its scale, 1.078125, is 276 / 256, the same 276 as in the reference-line
// formula.
TEST_F(SignalTest, BarChartOf584PixelsHigh) {
  scan.SetupBarChart(854, 584);
  ScanGeometry g = scan.Geometry();
  EXPECT_EQ(g.width, 854);
  EXPECT_EQ(g.height, 584);
  EXPECT_EQ(g.xBase, 283);
  EXPECT_EQ(g.yBase, 555);
  EXPECT_FLOAT_EQ(g.scale, 1.078125f);
  // At setup: 282 - 276 / q for q = 1.25, 1.666667, 3.125; 554 - ... for Y.
  EXPECT_EQ(g.refLine, (std::array<int, 6>{61, 116, 193, 333, 388, 465}));
  // Worked line: 276 / 3.125 = 88.32, and 282 - 88.32 = 193.68 appears as 193, so the fraction is
  // cut off, not rounded. Likewise 465.68 gives 465.
  EXPECT_EQ(g.refLabel, (std::array<std::string, 3>{"200", "150", "80"}));
}

struct StartCase {
  const char* version;
  int xLamps;
  int yLamps;
  int barWidth;
  std::array<int, 6> lines;
  std::array<std::string, 3> labels;
};

class StartGeometry : public SignalTest, public ::testing::WithParamInterface<StartCase> {};

// The bar width is (854 - 30) divided by the larger lamp count, cut toward zero: 824 / 200 = 4,
// 824 / 412 = 2, 824 / 1000 = 0; with no lamps it is 1. Versions 4100 and 4401 switch the lines
// and labels to 200, 100, 40, while 4099 keeps the setup's 200, 150, 80.
TEST_P(StartGeometry, StartScanSetsBarsLinesAndLabel) {
  const StartCase& c = GetParam();
  DeviceInfo info = SignalInfo(c.xLamps, c.yLamps, c.version);
  info.checksumText = "1A2B";
  info.maxPointsText = "10";
  info.xBoards = {64, 64};
  info.yBoards = {48};
  UseInfo(info);
  scan.SetupBarChart(854, 584);
  scan.StartScan();
  const ScanGeometry g = scan.Geometry();
  EXPECT_EQ(g.barWidth, c.barWidth);
  EXPECT_EQ(g.refLine, c.lines);
  EXPECT_EQ(g.refLabel, c.labels);
  // The summary is model, version, checksum and max points joined by "|", then four spaces, then
  // the board layout.
  EXPECT_EQ(g.infoLabel, std::string("ABC|") + c.version + "|1A2B|10    [X:64+64·Y:48]");
  EXPECT_EQ(scan.running.load(), 1);
  // StartScan leaves a request for the worker to clear the verdict.
  EXPECT_EQ(scan.clearVerdictRequest.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartGeometry,
    ::testing::Values(
        StartCase{"4401", 200, 100, 4, {61, 167, 235, 333, 439, 507}, {"200", "100", "40"}},
        StartCase{"4100", 100, 412, 2, {61, 167, 235, 333, 439, 507}, {"200", "100", "40"}},
        StartCase{"4099", 400, 300, 2, {61, 116, 193, 333, 388, 465}, {"200", "150", "80"}},
        StartCase{"4401", 0, 0, 1, {61, 167, 235, 333, 439, 507}, {"200", "100", "40"}},
        StartCase{"4401", 1000, 0, 0, {61, 167, 235, 333, 439, 507}, {"200", "100", "40"}}));

struct HoverCase {
  int x;
  int y;
  int axis;  // expected, when lamp > 0
  int lamp;
};

class Hover : public SignalTest, public ::testing::WithParamInterface<HoverCase> {
 protected:
  void SetUp() override {
    UseInfo(SignalInfo(200, 100));  // bar width (854 - 30) / 200 = 4
    scan.SetupBarChart(854, 584);   // xBase 283, yBase 555
    scan.StartScan();
    InspectMode() = 1;
  }
};

// The cases fix the edges. Lamp 1 spans x 3 to 5 and lamp 2 starts at 6. The last X lamp (200) is
// at x 800 = 4 x 200 and the last Y lamp (100) is at 400 = 4 x 100; one pixel further gives 0.
// Rows 61 to 282 pick X and rows 364 to 554 pick Y; rows 60, 283, 320 and 555 hit neither axis.
TEST_P(Hover, TheLampUnderTheMouse) {
  const HoverCase& c = GetParam();
  ASSERT_EQ(scan.Geometry().barWidth, 4);
  // Set to the other axis, so a hit shows that MouseMove wrote the axis.
  scan.hoverAxis = 1 - c.axis;
  scan.hoverLamp = 77;  // forgotten at every move
  scan.MouseMove(c.x, c.y);
  EXPECT_EQ(scan.hoverLamp.load(), c.lamp);
  if (c.lamp > 0) {
    EXPECT_EQ(scan.hoverAxis.load(), c.axis);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Hover,
    ::testing::Values(HoverCase{2, 100, 0, 0}, HoverCase{3, 100, 0, 1}, HoverCase{5, 100, 0, 1},
                      HoverCase{6, 100, 0, 2}, HoverCase{3, 60, 0, 0}, HoverCase{3, 61, 0, 1},
                      HoverCase{3, 282, 0, 1}, HoverCase{3, 283, 0, 0}, HoverCase{800, 100, 0, 200},
                      HoverCase{801, 100, 0, 0}, HoverCase{3, 363, 1, 0}, HoverCase{3, 364, 1, 1},
                      HoverCase{400, 400, 1, 100}, HoverCase{401, 400, 1, 0},
                      HoverCase{5, 554, 1, 1}, HoverCase{5, 555, 1, 0}, HoverCase{5, 320, 1, 0}));

TEST_F(SignalTest, HoverOnlyWhileInspectingAndRightDoubleClickToggles) {
  UseInfo(SignalInfo(200, 100));
  scan.SetupBarChart(854, 584);
  scan.StartScan();
  // Inspecting is off, so the move leaves the hover at 0.
  scan.MouseMove(10, 100);
  EXPECT_EQ(scan.hoverLamp.load(), 0);
  scan.RightDoubleClick();
  EXPECT_EQ(InspectMode().load(), 1);
  scan.MouseMove(10, 100);
  // x 10 lies in lamp 3, since lamp 2 starts at x 6 and each bar is 4 wide.
  EXPECT_EQ(scan.hoverLamp.load(), 3);
  scan.RightDoubleClick();
  EXPECT_EQ(InspectMode().load(), 0);
  // Turning inspecting off also clears the hovered lamp.
  EXPECT_EQ(scan.hoverLamp.load(), 0);
}

// Without StartScan the bar width is never set, so MouseMove changes nothing even while
// inspecting.
TEST_F(SignalTest, NoHoverBeforeTheBarWidthIsKnown) {
  UseInfo(SignalInfo(200, 100));
  scan.SetupBarChart(854, 584);
  InspectMode() = 1;
  scan.hoverLamp = 9;
  scan.MouseMove(10, 100);
  EXPECT_EQ(scan.hoverLamp.load(), 9);
}

TEST_F(SignalTest, FailingShowAllChangesNoDeviceCheckGeometry) {
  link.transport->SetWritesFail(true);
  scan.SetupBarChart(854, 584);
  const ScanGeometry before = scan.Geometry();
  // The failed write returns ERR_WRITE and keeps the bar chart's width and scale; the device-check
  // cell and margin stay 0.
  EXPECT_EQ(scan.SetupDeviceCheck(1920, 1080), ERR_WRITE);
  const ScanGeometry after = scan.Geometry();
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.marginX, 0);
  EXPECT_EQ(after.cellWidth, 0);
  EXPECT_FLOAT_EQ(after.scale, before.scale);
}

// Starts from the "4401" profile and replaces the lamp counts and board lists.
vf::FrameProfile LampProfile(int xLamps, int yLamps, std::vector<std::string> xBoards,
                             std::vector<std::string> yBoards) {
  vf::FrameProfile p = NamedProfile("4401");
  p.xLampCount = static_cast<std::uint16_t>(xLamps);
  p.yLampCount = static_cast<std::uint16_t>(yLamps);
  p.xBoards = std::move(xBoards);
  p.yBoards = std::move(yBoards);
  return p;
}

struct CheckGeometryCase {
  int xLamps, yLamps, width, height;
  int cellWidth, marginX, cellHeight, marginY;
};

class DeviceCheckGeometry : public ::testing::TestWithParam<CheckGeometryCase> {};

TEST_P(DeviceCheckGeometry, LampsSitOnARectangleInsideTheScreen) {
  const CheckGeometryCase& c = GetParam();
  // There is no SignalTest fixture here, so the test resets the shared diagnostics state itself,
  // both before and after.
  ResetDiagnosticsState();
  VirtualRig rig(LampProfile(c.xLamps, c.yLamps, {}, {}));
  SignalScan scan(*rig.device);
  ASSERT_EQ(scan.SetupDeviceCheck(c.width, c.height), kOk);
  const ScanGeometry g = scan.Geometry();
  EXPECT_EQ(g.cellWidth, c.cellWidth);
  EXPECT_EQ(g.marginX, c.marginX);
  EXPECT_EQ(g.cellHeight, c.cellHeight);
  EXPECT_EQ(g.marginY, c.marginY);
  // The scale is the smaller margin over 256, for example 135 / 256 in the first case.
  EXPECT_FLOAT_EQ(g.scale, static_cast<float>(std::min(c.marginX, c.marginY)) / 256.0f);
  // The information came from the frame, into both copies.
  EXPECT_EQ(DiagnosticsDeviceInfo()->xLampCount, c.xLamps);
  EXPECT_EQ(rig.device->Info().yLampCount, c.yLamps);
  ResetDiagnosticsState();
}

// The second case: (1920 - 200) / 416 = 4.13 gives cell 4 and margin (1920 - 4 x 416) / 2 = 128.
// Then (1080 - 200) / 240 = 3.67 gives cell 3 and margin (1080 - 720) / 2 = 180.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceCheckGeometry,
                         ::testing::Values(
                             // 1720 / 160 = 10, (1920 - 1600) / 2; 880 / 90 = 9, (1080 - 810) / 2
                             CheckGeometryCase{160, 90, 1920, 1080, 10, 160, 9, 135},
                             CheckGeometryCase{416, 240, 1920, 1080, 4, 128, 3, 180},
                             // No lamps: the cells stay as they were (0), margins half the screen.
                             CheckGeometryCase{0, 0, 1280, 800, 0, 640, 0, 400}));

}  // namespace
}  // namespace ostrel::testing
