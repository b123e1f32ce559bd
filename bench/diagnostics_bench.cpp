// Signal reads of a whole frame (both axes, block spacing taken out) over the scripted
// transport (our code and the link alone) and over the virtual frame (frame included), and
// one bar-chart scan cycle with smoothing and fluctuation.
#include <benchmark/benchmark.h>

#include "diagnostics/signal_scan.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;

// The frame size for the scripted reads. BM_ReadBothAxesVirtualFrame gives its profile the same
// counts, so both runs read the same number of blocks.
constexpr int kXLamps = 200;
constexpr int kYLamps = 120;

// Rounds the division up, so a last, partly filled block counts as a whole block.
int Blocks(int lamps) {
  return (lamps + SignalScan::kBlockLamps - 1) / SignalScan::kBlockLamps;
}

// Each request gets the fixture's done reply. For requests whose bytes 1 and 2 are 0xA5 and 0x01,
// the reply also echoes bytes 6 to 8 and fills q[8] values from byte 9 on. For example, q[8] = 3
// puts 100, 101 and 102 in r[9], r[10] and r[11].
std::shared_ptr<ScriptedTransport> SignalTransport() {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(ostrel::testing::FrameEntry());
  transport->SetResponder([](const Report& q) {
    Report r = ostrel::testing::DoneReply(q);
    if (q[1] == 0xA5 && q[2] == 0x01) {
      r[6] = q[6];  // the block's first lamp
      r[7] = q[7];
      r[8] = q[8];
      for (int i = 0; i < q[8]; ++i)
        r[static_cast<std::size_t>(9 + i)] = static_cast<std::uint8_t>(100 + i);
    }
    return std::vector<Report>{r};
  });
  return transport;
}

// The info is set on the device directly, so the scripted run needs no info query. Only the lamp
// counts, version text and threshold are filled in.
DeviceInfo FrameInfo(int xLamps, int yLamps) {
  DeviceInfo info;
  info.xLampCount = xLamps;
  info.yLampCount = yLamps;
  info.versionText = "4401";
  info.signalThreshold = 40;
  return info;
}

void ReadBothAxes(benchmark::State& state, std::shared_ptr<HidTransport> transport,
                  bool queryInfo) {
  // Clears the diagnostics state before the link and scan are built, so nothing from an earlier
  // benchmark carries into this one.
  ResetDiagnosticsState();
  CHidLink link(ostrel::testing::TestLinkOptions(std::move(transport)));
  CTouchDevice device(link);
  SignalScan scan(device);
  // A no-op sleep takes the block spacing out of the measured time.
  scan.SetSleep([](std::chrono::milliseconds) {});
  // The virtual frame is asked for its info through ApplyShowAll, while the scripted transport
  // gets the info set by hand.
  if (queryInfo) {
    if (scan.ApplyShowAll() != kOk) state.SkipWithError("no frame");
  } else {
    device.SetInfo(FrameInfo(kXLamps, kYLamps));
  }
  // Read back after either path, so the block count below matches the info the device actually
  // holds.
  const DeviceInfo info = device.Info();
  LampValues x, y;
  for (auto _ : state) {
    if (scan.ReadSignalBlock(kSignalValue, kAxisX, kModeMiddle, SignalScan::kWholeAxis, x) != kOk ||
        scan.ReadSignalBlock(kSignalValue, kAxisY, kModeMiddle, SignalScan::kWholeAxis, y) != kOk) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(x.data());
  }
  // The blocks one iteration reads on both axes. With kIsRate and kInvert, per_block is reported
  // as seconds per block instead of blocks per second.
  const int blocks = Blocks(info.xLampCount) + Blocks(info.yLampCount);
  state.SetItemsProcessed(state.iterations() * blocks);
  state.counters["blocks"] = blocks;
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(state.iterations() * blocks),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Shut down explicitly while the device and the scan still exist.
  link.Shutdown();
}

void BM_ReadBothAxesScripted(benchmark::State& state) {
  ReadBothAxes(state, SignalTransport(), false);
}
BENCHMARK(BM_ReadBothAxesScripted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadBothAxesVirtualFrame(benchmark::State& state) {
  vf::FrameProfile profile = vf::DefaultProfile();
  profile.xLampCount = kXLamps;
  profile.yLampCount = kYLamps;
  profile.xBoards.clear();
  profile.yBoards.clear();
  auto frame = std::make_shared<vf::VirtualFrame>(profile);
  ReadBothAxes(state, std::make_shared<vf::VirtualTransport>(frame), true);
}
BENCHMARK(BM_ReadBothAxesVirtualFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A running bar-chart cycle: both axes read, smoothed over eight frames, fluctuation window.
void BM_ScanTickScripted(benchmark::State& state) {
  ResetDiagnosticsState();
  CHidLink link(ostrel::testing::TestLinkOptions(SignalTransport()));
  CTouchDevice device(link);
  SignalScan scan(device);
  scan.SetSleep([](std::chrono::milliseconds) {});
  const int lamps = static_cast<int>(state.range(0));
  // The y lamps are three fifths of the argument, rounded down: 200 gives 120, and 416 gives 249.
  device.SetInfo(FrameInfo(lamps, lamps * 3 / 5));
  ScanSelection s;
  s.showValue = 1;
  s.showFluctuation = 1;
  scan.SetSelection(s);
  // Set directly instead of through a start call, so each ScanTick below runs a cycle.
  scan.running = 1;
  for (auto _ : state) {
    scan.ScanTick();
    benchmark::DoNotOptimize(scan.values[0].data());
  }
  link.Shutdown();
  // Cleared again so the state this scan leaves does not reach the next benchmark.
  ResetDiagnosticsState();
}
BENCHMARK(BM_ScanTickScripted)->Arg(200)->Arg(416)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
