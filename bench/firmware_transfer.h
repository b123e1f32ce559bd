// One whole firmware transfer of a 262,144-byte image to a fresh virtual frame waiting in its
// boot loader, with a simulated USB exchange time per reply; only the transfer is timed. `wrap`
// puts what a run measures (a capture, say) between the link and the frame.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "link/boot_loader.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel::bench {

using TransportWrap = std::function<std::shared_ptr<HidTransport>(std::shared_ptr<HidTransport>)>;

inline const double kImageBlocks = std::ceil((262144.0 - 256.0) / 56.0);

// The seconds of one transfer, after a failure 0 with the state's error set. Inside the
// benchmark's loop the set-up is left out of its time; `timed` false is for a run before it.
inline double TimeFirmwareTransfer(benchmark::State& state, const std::string& image,
                                   std::chrono::microseconds exchange, const TransportWrap& wrap,
                                   bool timed = true) {
  vf::FrameProfile profile;
  vf::BuiltInProfile("bootloader", profile);
  if (timed) state.PauseTiming();
  auto frame = std::make_shared<vf::VirtualFrame>(profile);
  std::shared_ptr<HidTransport> transport = std::make_shared<vf::VirtualTransport>(frame);
  if (wrap) transport = wrap(transport);
  CHidLink link(ostrel::testing::TestLinkOptions(transport));
  CBootLoader loader(link);
  vf::FaultPlan plan;
  plan.exchangeLatency = exchange;
  frame->SetFaultPlan(plan);
  LoaderIdentity id;
  const bool found = loader.ReadLoaderIdentity() == kOk;
  loader.TakeIdentity(id);
  if (!found || loader.SendImageHeader(image) != kOk) {
    state.SkipWithError("the boot loader did not take the header");
    return 0;
  }
  if (timed) state.ResumeTiming();
  const auto start = std::chrono::steady_clock::now();
  const int r = loader.SendImage(image, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r != kOk) {
    state.SkipWithError("transfer failed");
    return 0;
  }
  return seconds;
}

// The counters of a series of transfers: time beyond blocks x exchange time as a percentage.
inline void TransferCounters(benchmark::State& state, double seconds,
                             std::chrono::microseconds exchange) {
  // The 100 ms pause before the end request belongs to the protocol, not to the overhead.
  const double exchangeSeconds = std::chrono::duration<double>(exchange).count();
  const double ideal = (kImageBlocks + 1) * exchangeSeconds + 0.1;
  const double perRun =
      seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["blocks"] = kImageBlocks;
  state.counters["ideal_s"] = ideal;
  state.counters["run_s"] = perRun;
  state.counters["overhead_pct"] = (perRun - ideal) / ideal * 100.0;
}

inline std::string WriteTransferImage(const ostrel::testing::TempDir& dir) {
  mkimage::ImageOptions o;
  o.release = 0x1809;
  return ostrel::testing::WriteImage(dir, "fw.bin", o);
}

}  // namespace ostrel::bench
