// The firmware update page repaints its progress bar every 10 ms during a transfer: the cost
// of one such repaint (the page is composed whole off-screen), on the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "qt_bench_main.h"
#include "support/link_fixture.h"
#include "ui/config/CUpdateFirmDlg.h"
#include "ui/shell/drawing.h"

namespace {

using namespace ostrel;

void BM_UpdatePageProgressRepaint(benchmark::State& state) {
  testing::LinkFixture fx(false);  // no frame: the page only paints
  CBootLoader loader(*fx.link);
  ui::CUpdateFirmDlg page(*fx.device, loader, nullptr, nullptr);
  page.SetFileName(QStringLiteral("/srv/images/frame-4402.bin"));
  for (auto _ : state) {
    QImage image = page.RenderPage();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_UpdatePageProgressRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
