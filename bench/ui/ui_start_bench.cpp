// The desktop tool's main window from construction to the detected home page, on the
// in-process virtual frame and the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "qt_bench_main.h"
#include "support/link_fixture.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/COstrelTestDlg.h"
#include "ui/shell/drawing.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;

void BM_MainWindowToDetectedHomePage(benchmark::State& state) {
  auto frame = std::make_shared<vf::VirtualFrame>();
  CHidLink link(testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
  CTouchDevice device(link);
  CBootLoader loader(link);
  for (auto _ : state) {
    ui::COstrelTestDlg window(device, loader);
    window.show();
    QCoreApplication::processEvents();
    if (!window.Home()->Page().Connected()) state.SkipWithError("not detected");
    link.DropDevice();  // every round finds and opens the frame again, as a start does
  }
  link.Shutdown();
}
BENCHMARK(BM_MainWindowToDetectedHomePage)->Unit(benchmark::kMillisecond);

}  // namespace
