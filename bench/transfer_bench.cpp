// A whole firmware transfer of a 262,144-byte image to the virtual frame's boot loader with a
// simulated USB exchange time per reply. The figure to watch is overhead_pct: time beyond
// blocks x exchange time (no block delay), as a percentage of it.
#include <benchmark/benchmark.h>

#include "firmware_transfer.h"

namespace {

using namespace ostrel;

void BM_FirmwareTransfer(benchmark::State& state) {
  const auto exchange = std::chrono::microseconds(state.range(0));
  ostrel::testing::TempDir dir;
  const std::string image = bench::WriteTransferImage(dir);
  double seconds = 0;
  for (auto _ : state) {
    // A fresh frame waiting in its loader each round; the timed part is the transfer alone.
    const double s = bench::TimeFirmwareTransfer(state, image, exchange, {});
    if (s == 0) break;
    seconds += s;
  }
  bench::TransferCounters(state, seconds, exchange);
}
BENCHMARK(BM_FirmwareTransfer)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
