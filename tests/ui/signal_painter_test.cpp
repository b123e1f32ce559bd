#include "ui/diagnostics/signal_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <cstdlib>

#include "diagnostics/signal_scan.h"
#include "support/virtual_rig.h"
#include "ui/shell/drawing.h"

namespace ostrel::ui {
namespace {

const QColor kInk{33, 33, 33};
const QColor kGood{25, 134, 199};
const QColor kBad{240, 64, 30};
const QColor kFail{240, 6, 6};
const QColor kPass{11, 100, 18};

bool Near(QRgb a, const QColor& c, int tolerance = 24) {
  return std::abs(qRed(a) - c.red()) <= tolerance && std::abs(qGreen(a) - c.green()) <= tolerance &&
         std::abs(qBlue(a) - c.blue()) <= tolerance;
}

int CountNear(const QImage& image, const QRect& area, const QColor& c, int tolerance = 24) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) n += Near(image.pixel(x, y), c, tolerance) ? 1 : 0;
  }
  return n;
}

int CountNotBackground(const QImage& image, const QRect& area) {
  return area.width() * area.height() - CountNear(image, area, kPageBackground, 0);
}

// A bar-chart view on a link with no frame: the painter only reads the scan's state.
class BarChartPainting : public ::testing::Test {
 protected:
  BarChartPainting() {
    ResetDiagnosticsState();
    DeviceInfo info;
    info.xLampCount = 200;  // bar width (854 - 30) / 200 = 4
    info.yLampCount = 100;
    info.versionText = "4401";
    info.barThresholdMiddle = 50;
    info.barThresholdOther = 20;
    info.signalThreshold = 40;
    SetDiagnosticsDeviceInfo(info);
    scan.SetupBarChart(854, 584);
    scan.StartScan();
    scan.clearVerdictRequest = 0;  // as the first cycle of the started scan leaves it
    ScanSelection s;
    s.showValue = 1;
    ProcessScanSelection().Set(s);
  }
  ~BarChartPainting() override { ResetDiagnosticsState(); }

  QImage Paint() {
    QImage image(854, 584, QImage::Format_RGB32);
    PaintBarChart(image, scan);
    return image;
  }
  // The middle pixel of lamp i's bar, `up` pixels above the X baseline.
  static QPoint BarPixel(int i, int up = 5) { return {i * 4 + 2 + 2, 283 - 1 - up}; }

  testing::LinkFixture link{false};
  SignalScan scan{*link.device};
};

TEST_F(BarChartPainting, BaselinesAreInkAcrossTheWidth) {
  const QImage image = Paint();
  for (int x : {0, 300, 853}) {
    EXPECT_TRUE(Near(image.pixel(x, 283), kInk, 0)) << x;
    EXPECT_TRUE(Near(image.pixel(x, 555), kInk, 0)) << x;
  }
  EXPECT_TRUE(Near(image.pixel(300, 270), kPageBackground, 0));
}

TEST_F(BarChartPainting, ABarAtTwiceTheThresholdIsGoodOneBelowIsBad) {
  scan.values[kAxisX] = {100, 99, 150};
  scan.values[kAxisY] = {99};
  QImage image = Paint();
  EXPECT_TRUE(Near(image.pixel(BarPixel(0)), kGood, 0));
  EXPECT_TRUE(Near(image.pixel(BarPixel(1)), kBad, 0));
  // Height: 150 x 1.078125 = 161 pixels from one above the baseline.
  EXPECT_TRUE(Near(image.pixel(BarPixel(2, 160)), kGood, 0));
  EXPECT_FALSE(Near(image.pixel(BarPixel(2, 162)), kGood, 0));
  EXPECT_TRUE(Near(image.pixel(4, 555 - 6), kBad, 0));

  // Another mode uses the other threshold: 99 is good against 2 x 20.
  ScanSelection s = ProcessScanSelection().Get();
  s.mode = kModeForward2;
  ProcessScanSelection().Set(s);
  image = Paint();
  EXPECT_TRUE(Near(image.pixel(BarPixel(1)), kGood, 0));
}

TEST_F(BarChartPainting, TheHoveredBarIsInkWhileInspecting) {
  scan.values[kAxisX] = {100, 100, 100};
  scan.hoverAxis = 0;
  scan.hoverLamp = 2;
  EXPECT_TRUE(Near(Paint().pixel(BarPixel(1)), kGood, 0));
  InspectMode() = 1;
  const QImage image = Paint();
  EXPECT_TRUE(Near(image.pixel(BarPixel(1)), kInk, 0));
  EXPECT_TRUE(Near(image.pixel(BarPixel(0)), kGood, 0));
}

TEST_F(BarChartPainting, LaterKindsArePaintedOverEarlierOnes) {
  scan.values[kAxisX] = {100};
  scan.fluctuation[kAxisX] = {10};
  ScanSelection s = ProcessScanSelection().Get();
  s.showFluctuation = 1;
  ProcessScanSelection().Set(s);
  const QImage image = Paint();
  EXPECT_TRUE(Near(image.pixel(BarPixel(0, 3)), QColor(163, 73, 164), 0));
  EXPECT_TRUE(Near(image.pixel(BarPixel(0, 50)), kGood, 0));
}

TEST_F(BarChartPainting, AFailingVerdictShowsItsTextAndTheLargeMark) {
  ScanSelection s = ProcessScanSelection().Get();
  s.verdictEnabled = 1;
  ProcessScanSelection().Set(s);
  const QRect markArea(854 / 2 - 150, 584 / 2 - 120, 300, 200);
  const QRect lineArea(5, 0, 400, 28);  // the info label starts at y 30

  ProcessSignalVerdict().Set({6, 0, 0, 0, 0});
  QImage image = Paint();
  EXPECT_GT(CountNear(image, markArea, kFail, 8), 500);
  EXPECT_GT(CountNear(image, lineArea, kBad, 8), 50);

  ProcessSignalVerdict().Set({0, 0, 0, 0, 0});
  image = Paint();
  EXPECT_EQ(CountNear(image, markArea, kFail, 8), 0);
  EXPECT_GT(CountNear(image, lineArea, kPass, 8), 30);

  // Verdicts off: nothing at all up there.
  ProcessSignalVerdict().Set({6, 0, 0, 0, 0});
  s.verdictEnabled = 0;
  ProcessScanSelection().Set(s);
  image = Paint();
  EXPECT_EQ(CountNear(image, markArea, kFail, 8), 0);
  EXPECT_EQ(CountNotBackground(image, lineArea), 0);
}

// "停止" clears the verdict; one polled while the stop came must not show on the emptied chart.
TEST_F(BarChartPainting, AStoppedChartShowsNoVerdict) {
  ProcessScanSelection().verdictEnabled = 1;
  const QRect markArea(854 / 2 - 150, 584 / 2 - 120, 300, 200);
  const QRect lineArea(5, 0, 400, 28);
  scan.running = 0;
  for (const SignalVerdict& v : {SignalVerdict{0, 0, 0, 0, 0}, SignalVerdict{6, 0, 0, 0, 0}}) {
    ProcessSignalVerdict().Set(v);
    const QImage image = Paint();
    EXPECT_EQ(CountNotBackground(image, lineArea), 0) << v.code;
    EXPECT_EQ(CountNear(image, markArea, kFail, 8), 0) << v.code;
  }
  // A start asks for the old verdict to be cleared; until its cycle has done so, none shows.
  scan.StartScan();
  ASSERT_EQ(scan.clearVerdictRequest.load(), 1);
  EXPECT_EQ(CountNear(Paint(), markArea, kFail, 8), 0);
  scan.clearVerdictRequest = 0;
  EXPECT_GT(CountNear(Paint(), markArea, kFail, 8), 500);
}

TEST_F(BarChartPainting, NoBarsBeforeTheBarWidthIsKnown) {
  SignalScan fresh(*link.device);
  fresh.SetupBarChart(854, 584);
  fresh.values[kAxisX] = {200, 200, 200};
  ProcessScanSelection().showValue = 1;
  QImage image(854, 584, QImage::Format_RGB32);
  PaintBarChart(image, fresh);
  EXPECT_EQ(CountNear(image, QRect(0, 60, 854, 200), kGood, 0), 0);
}

// The device check on the virtual frame (416 x 240 lamps): cells 4 x 3, margins 128 and 180.
class DeviceCheckPainting : public ::testing::Test {
 protected:
  DeviceCheckPainting() { ResetDiagnosticsState(); }
  ~DeviceCheckPainting() override { ResetDiagnosticsState(); }

  testing::VirtualRig rig;
  SignalScan scan{*rig.device};
};

TEST_F(DeviceCheckPainting, ASmallScreenShowsOnlyTheTwoMessages) {
  ASSERT_EQ(scan.SetupDeviceCheck(1024, 768), 0);
  scan.bottom = scan.top = LampValues(416, 200);
  ProcessScanSelection().verdictEnabled = 1;
  ProcessSignalVerdict().Set({0, 0, 0, 0, 0});
  QImage image(1024, 768, QImage::Format_RGB32);
  PaintDeviceCheck(image, scan, QSize(1024, 768));
  // The centred message around the middle row, nothing in the top third, no bars, no PASS.
  EXPECT_GT(CountNear(image, QRect(0, 768 / 2 - 40, 1024, 80), kBad, 8), 200);
  EXPECT_EQ(CountNotBackground(image, QRect(0, 0, 1024, 250)), 0);
  EXPECT_EQ(CountNear(image, image.rect(), kGood, 0), 0);
  EXPECT_EQ(CountNear(image, image.rect(), kPass, 8), 0);
}

TEST_F(DeviceCheckPainting, AZeroSignalDrawsAStubInsteadOfABar) {
  ASSERT_EQ(scan.SetupDeviceCheck(1920, 1080), 0);
  const ScanGeometry g = scan.Geometry();
  const auto info = DiagnosticsDeviceInfo();
  ASSERT_GT(g.cellWidth, 1);
  ASSERT_GT(g.cellHeight, 1);
  const int mx = g.marginX;
  const int my = g.marginY;
  const int lw = g.cellWidth;
  scan.bottom = LampValues(static_cast<std::size_t>(info->xLampCount), 250);
  scan.bottom[10] = 0;
  scan.top = scan.bottom;
  scan.left = scan.right = LampValues(static_cast<std::size_t>(info->yLampCount), 250);
  scan.left[0] = 0;
  QImage image(1920, 1080, QImage::Format_RGB32);
  PaintDeviceCheck(image, scan, QSize(1920, 1080));
  const int tall = static_cast<int>(250 * g.scale);  // a full bar's length
  ASSERT_GT(tall, 40);
  const int bottomEdge = 1080 - my + 1;
  // Lamp 10: a 5-pixel stub below the frame in bad; lamp 11: a good bar reaching further.
  EXPECT_TRUE(Near(image.pixel(mx + 10 * lw + 1, bottomEdge + 2), kBad, 0));
  EXPECT_FALSE(Near(image.pixel(mx + 10 * lw + 1, bottomEdge + 6), kBad, 0));
  EXPECT_TRUE(Near(image.pixel(mx + 11 * lw + 1, bottomEdge + 2), kGood, 0));
  EXPECT_TRUE(Near(image.pixel(mx + 11 * lw + 1, bottomEdge + tall - 2), kGood, 0));
  EXPECT_FALSE(Near(image.pixel(mx + 11 * lw + 1, bottomEdge + tall + 2), kGood, 0));
  // Top edge grows upwards, left edge leftwards (lamp 0 of Y at the bottom).
  EXPECT_TRUE(Near(image.pixel(mx + 10 * lw + 1, my - 4), kBad, 0));
  EXPECT_TRUE(Near(image.pixel(mx + 11 * lw + 1, my - tall + 2), kGood, 0));
  EXPECT_TRUE(Near(image.pixel(mx - 4, 1080 - my - 1), kBad, 0));
  EXPECT_TRUE(Near(image.pixel(mx - tall + 2, 1080 - my - g.cellHeight - 1), kGood, 0));
}

TEST_F(DeviceCheckPainting, AChannelVerdictShowsTheMarkWithoutDetail) {
  ASSERT_EQ(scan.SetupDeviceCheck(1920, 1080), 0);
  const int my = scan.Geometry().marginY;
  ProcessScanSelection().verdictEnabled = 1;
  const QRect markArea(960 + 130, my + 290, 200, 100);
  auto paint = [&](SignalVerdict v) {
    ProcessSignalVerdict().Set(v);
    QImage image(1920, 1080, QImage::Format_RGB32);
    PaintDeviceCheck(image, scan, QSize(1920, 1080));
    return image;
  };
  const QImage channel = paint({6, 0, 0, 0, 0});
  EXPECT_GT(CountNear(channel, markArea, kBad, 8), 300);
  // No detail line under the mark (glyph rendering of the large mark is not bit-stable
  // between the first and later paints, so the detail row is what is compared).
  const QRect detailRow(960 + 130, my + 400, 600, 60);
  EXPECT_EQ(CountNear(channel, detailRow, kBad, 8), 0);
  // A signal block names its axis under the mark.
  const QImage block = paint({3, 1, 0, 0, 0});
  EXPECT_GT(CountNear(block, detailRow, kBad, 8), 100);

  const QImage pass = paint({0, 0, 0, 0, 0});
  EXPECT_EQ(CountNear(pass, markArea, kBad, 8), 0);
  EXPECT_GT(CountNear(pass, QRect(960 + 180, my + 290, 300, 100), kPass, 8), 300);
}

}  // namespace
}  // namespace ostrel::ui
