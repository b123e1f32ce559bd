// What capturing costs where it costs most, a firmware transfer (two packets per block out, one
// in, each flushed to the file as it is written), what one packet costs, and what a replay of
// such a capture costs: reading it in, and the transfer played back.
#include <benchmark/benchmark.h>

#include "capture/capture_file.h"
#include "capture/capture_recorder.h"
#include "capture/capture_transport.h"
#include "capture/replay_transport.h"
#include "firmware_transfer.h"

namespace {

using namespace ostrel;

// Captures one transfer into `path`; the packets written.
std::uint64_t CapturedTransfer(benchmark::State& state, const std::string& image,
                               const std::string& path, std::chrono::microseconds exchange,
                               double& seconds, bool timed = true) {
  auto recorder = std::make_shared<capture::CaptureRecorder>();
  std::string error;
  if (!recorder->Start(path, &error)) {
    state.SkipWithError(error.c_str());
    return 0;
  }
  seconds += bench::TimeFirmwareTransfer(
      state, image, exchange,
      [&](auto inner) { return capture::MakeCaptureTransport(std::move(inner), recorder); }, timed);
  return recorder->Stop().packets;
}

void BM_FirmwareTransferCaptured(benchmark::State& state) {
  const auto exchange = std::chrono::microseconds(state.range(0));
  ostrel::testing::TempDir dir;
  const std::string image = bench::WriteTransferImage(dir);
  double seconds = 0;
  std::uint64_t packets = 0;
  for (auto _ : state) {
    packets = CapturedTransfer(state, image, dir.File("fw.pcap"), exchange, seconds);
    if (packets == 0) break;
  }
  bench::TransferCounters(state, seconds, exchange);
  state.counters["packets"] = static_cast<double>(packets);
}
BENCHMARK(BM_FirmwareTransferCaptured)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One report's packet written and flushed to the file.
void BM_CapturePacket(benchmark::State& state) {
  ostrel::testing::TempDir dir;
  std::string error;
  auto file = capture::CaptureFile::Create(dir.File("p.pcap"), &error);
  capture::UsbmonHeader h;
  h.event = capture::UrbEvent::kComplete;
  h.endpoint = 0x81;
  h.length = h.captured = 64;
  const std::array<std::uint8_t, 64> data{0xFD, 0xA0};
  for (auto _ : state) {
    if (!file->Write(h, data)) {
      state.SkipWithError(file->Error().c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CapturePacket);

// A capture of a whole transfer read in and played back as the frame.

void BM_FirmwareTransferReplayed(benchmark::State& state) {
  const auto exchange = std::chrono::microseconds(state.range(0));
  ostrel::testing::TempDir dir;
  const std::string image = bench::WriteTransferImage(dir);
  const std::string path = dir.File("fw.pcap");
  double captured = 0;
  if (CapturedTransfer(state, image, path, exchange, captured, /*timed=*/false) == 0) return;
  capture::ReplayOptions options;
  std::string error;
  options = *capture::ParseReplayArgument(path, &error);
  double loadSeconds = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto replay = capture::ReplayTransport::Load(options, &error);
    loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!replay) {
      state.SkipWithError(error.c_str());
      break;
    }
    seconds += bench::TimeFirmwareTransfer(state, image, exchange, [&](auto) { return replay; });
  }
  bench::TransferCounters(state, seconds, exchange);
  state.counters["captured_s"] = captured;
  state.counters["load_ms"] =
      loadSeconds * 1000 /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_FirmwareTransferReplayed)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
