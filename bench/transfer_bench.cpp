// A whole firmware transfer of a 262,144-byte image to the virtual frame's boot loader with a
// simulated USB exchange time per reply. The figure to watch is overhead_pct: time beyond
// blocks x exchange time (no block delay), as a percentage of it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "link/boot_loader.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;

void BM_FirmwareTransfer(benchmark::State& state) {
  const auto exchange = std::chrono::microseconds(state.range(0));
  ostrel::testing::TempDir dir;
  mkimage::ImageOptions o;
  o.release = 0x1809;
  const std::string image = ostrel::testing::WriteImage(dir, "fw.bin", o);
  vf::FrameProfile profile;
  vf::BuiltInProfile("bootloader", profile);
  const double blocks = std::ceil((262144.0 - 256.0) / 56.0);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh frame waiting in its loader each round; the timed part is the transfer alone.
    auto frame = std::make_shared<vf::VirtualFrame>(profile);
    CHidLink link(ostrel::testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
    CBootLoader loader(link);
    vf::FaultPlan plan;
    plan.exchangeLatency = exchange;
    frame->SetFaultPlan(plan);
    LoaderIdentity id;
    const bool found = loader.ReadLoaderIdentity() == kOk;
    loader.TakeIdentity(id);
    if (!found || loader.SendImageHeader(image) != kOk) {
      state.SkipWithError("the boot loader did not take the header");
      break;
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int r = loader.SendImage(image, 0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r != kOk) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  // The 100 ms pause before the end request belongs to the protocol, not to the overhead.
  const double exchangeSeconds = std::chrono::duration<double>(exchange).count();
  const double ideal = (blocks + 1) * exchangeSeconds + 0.1;
  const double perRun =
      seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["blocks"] = blocks;
  state.counters["ideal_s"] = ideal;
  state.counters["run_s"] = perRun;
  state.counters["overhead_pct"] = (perRun - ideal) / ideal * 100.0;
}
BENCHMARK(BM_FirmwareTransfer)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
