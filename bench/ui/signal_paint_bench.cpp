// Composing one frame of the embedded bar chart (854 x 584) with 400 lamps per axis and all
// four kinds shown, and one device-check frame of a full-HD screen, on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "diagnostics/signal_scan.h"
#include "link/touch_device.h"
#include "qt_bench_main.h"
#include "support/link_fixture.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/drawing.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;

// Builds the device description the painter reads. The lamps of each axis are split into boards of
// at most 64, so 400 lamps give six boards of 64 and one of 16 (400 − 6 × 64). The model, version,
// checksum and threshold values are fixed.
DeviceInfo PaintInfo(int xLamps, int yLamps) {
  DeviceInfo info;
  info.xLampCount = xLamps;
  info.yLampCount = yLamps;
  info.modelText = "OST-T65A";
  info.versionText = "4401";
  info.checksumText = "1A2B";
  info.maxPointsText = "10";
  info.signalThreshold = 40;
  info.barThresholdMiddle = 50;
  info.barThresholdOther = 30;
  for (int n = xLamps; n > 0; n -= 64) info.xBoards.push_back(std::min(n, 64));
  for (int n = yLamps; n > 0; n -= 64) info.yBoards.push_back(std::min(n, 64));
  return info;
}

// Each value is (base + 7i) % 230 + 10, so all values lie in 10..239. With base 0, i = 0 gives 10
// and i = 33 gives 231 % 230 + 10 = 11. Bases 0, 40, 80 and 120 offset the four kinds from one
// another.
LampValues Wave(int n, int base) {
  LampValues v;
  for (int i = 0; i < n; ++i) v.push_back((base + i * 7) % 230 + 10);
  return v;
}

// The shared diagnostics state is reset before setup and again at the end, so this benchmark
// neither sees nor leaves another one's device info or selection. The 400-lamp info matches the
// 400-entry waves.
void BM_PaintBarChart(benchmark::State& state) {
  ResetDiagnosticsState();
  SetDiagnosticsDeviceInfo(PaintInfo(400, 400));
  ostrel::testing::LinkFixture link(false);
  SignalScan scan(*link.device);
  scan.SetupBarChart(854, 584);
  scan.StartScan();
  scan.clearVerdictRequest = 0;  // as the first cycle of the started scan leaves it
  // Both axes get the same four waves.
  for (int a = 0; a < 2; ++a) {
    scan.values[a] = Wave(400, 0);
    scan.standard[a] = Wave(400, 40);
    scan.power[a] = Wave(400, 80);
    scan.fluctuation[a] = Wave(400, 120);
  }
  // The last selection member is the benchmark argument, 0 or 1.
  ProcessScanSelection().Set({kModeMiddle, 1, 1, 1, 1, static_cast<int>(state.range(0))});
  ProcessSignalVerdict().Set({1, 0, 1, 70, 72});
  // The image has the size given to SetupBarChart, so the painter composes the full chart.
  QImage image(854, 584, QImage::Format_RGB32);
  for (auto _ : state) {
    ostrel::ui::PaintBarChart(image, scan);
    // Keeps the painted pixels observable, so the paint call cannot be dropped as unused.
    benchmark::DoNotOptimize(image.constBits());
  }
  ResetDiagnosticsState();
}
// 0: no verdict shown; 1: verdict line and the large fail mark.
BENCHMARK(BM_PaintBarChart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Unlike the bar chart, this needs a frame behind a real link, because SetupDeviceCheck talks to
// the device and returns nonzero on failure. The wave lengths are read from the device info as it
// stands after that setup, so they match the frame's lamp counts.
void BM_PaintDeviceCheck(benchmark::State& state) {
  ResetDiagnosticsState();
  auto frame = std::make_shared<vf::VirtualFrame>();  // 416 x 240 lamps
  CHidLink link(ostrel::testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
  CTouchDevice device(link);
  SignalScan scan(device);
  if (scan.SetupDeviceCheck(1920, 1080) != 0) state.SkipWithError("no frame");
  const auto info = DiagnosticsDeviceInfo();
  scan.bottom = scan.top = Wave(info->xLampCount, 0);
  scan.left = scan.right = Wave(info->yLampCount, 30);
  ProcessScanSelection().verdictEnabled = 1;
  ProcessSignalVerdict().Set({1, 0, 1, 70, 72});
  QImage image(1920, 1080, QImage::Format_RGB32);
  for (auto _ : state) {
    ostrel::ui::PaintDeviceCheck(image, scan, QSize(1920, 1080));
    benchmark::DoNotOptimize(image.constBits());
  }
  // The link is shut down and the shared state cleared before the locals go away.
  link.Shutdown();
  ResetDiagnosticsState();
}
BENCHMARK(BM_PaintDeviceCheck)->Unit(benchmark::kMillisecond);

}  // namespace
