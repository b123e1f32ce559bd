// Whole firmware updates of a 262,144-byte image through the update controller and the
// headless host, from a running application to the new image, while the virtual frame loses
// every reply with probability 1e-4 (another seed for each update). A lost block reply fails
// the attempt (boot-loader requests are not repeated), so what is measured is how often the
// five retries still bring the image in.
//
// Counters: runs; success_pct, the share of updates that ended complete, and success_low95_pct,
// the lower end of its 95 % Wilson interval; attempts, transfers per update; update_s, seconds
// per update; exhausted and stalled, the failed updates that used up their retries or stopped
// at a lost header reply (the controller does not retry a header); theory_pct,
// 1 - (1 - (1 - p)^replies)^6 with replies = blocks + the end request of one transfer.
//
// Updates run on several threads at once, each with its own frame and link: an update spends
// nearly all its time waiting (time-outs, the restart, 2 ms block delays on retries), and run
// one after another a few hundred would take the better part of an hour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "config/firmware_update.h"
#include "config/headless_update_host.h"
#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

constexpr double kLoss = 1e-4;
constexpr int kWorkers = 20;
constexpr std::uint32_t kImageBytes = 262144;
constexpr std::uint32_t kBlockBytes = 56;
constexpr std::uint32_t kHeaderBytes = 256;

// The headless host with the hand-over pauses of automatic mode cut (none in this flow, which
// is not automatic), counting the transfers.
class CountingHost : public HeadlessUpdateHost {
 public:
  int transfers = 0;
  void RunLater(int ms, std::function<void()> fn) override {
    HeadlessUpdateHost::RunLater(ms >= 1000 ? 0 : ms, std::move(fn));
  }
  void RunTransfer(std::function<int()> transfer) override {
    ++transfers;
    HeadlessUpdateHost::RunTransfer(std::move(transfer));
  }
};

struct RunResult {
  bool complete = false;
  bool exhausted = false;
  int attempts = 0;
  double seconds = 0;
};

RunResult RunOne(const vf::FrameProfile& profile, const std::string& image, std::uint32_t seed) {
  auto frame = std::make_shared<vf::VirtualFrame>(profile);
  CHidLink link(ostrel::testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
  CTouchDevice device(link);
  CBootLoader loader(link);
  CountingHost host;
  FirmwareUpdateController controller(device, loader, host);
  host.Attach(controller);
  vf::FaultPlan plan;
  plan.dropProbability = kLoss;
  plan.seed = seed;
  frame->SetFaultPlan(plan);
  controller.SetPath(image);

  const auto start = Clock::now();
  const auto deadline = start + std::chrono::minutes(5);
  controller.Start();
  std::atomic<bool> stop{false};
  host.Run([&] { return host.Idle() || Clock::now() > deadline; }, stop);
  RunResult r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  r.complete = controller.Complete();
  r.exhausted = controller.RetriesExhausted();
  r.attempts = host.transfers;
  return r;
}

std::vector<RunResult> RunAll(const vf::FrameProfile& profile, const std::string& image, int runs,
                              std::uint32_t firstSeed) {
  std::vector<RunResult> results(static_cast<std::size_t>(runs));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < std::min(kWorkers, runs); ++w) {
    workers.emplace_back([&] {
      for (int i = next++; i < runs; i = next++) {
        results[static_cast<std::size_t>(i)] =
            RunOne(profile, image, firstSeed + static_cast<std::uint32_t>(i));
      }
    });
  }
  for (std::thread& t : workers) t.join();
  return results;
}

double WilsonLow(double successes, double n) {
  constexpr double z = 1.96;
  const double p = successes / n;
  const double centre = p + z * z / (2 * n);
  const double spread = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  return (centre - spread) / (1 + z * z / n);
}

void BM_UpdateUnderLostReplies(benchmark::State& state) {
  const int runs = static_cast<int>(state.range(0));
  ostrel::testing::TempDir dir;
  mkimage::ImageOptions o;
  o.release = 0x1809;
  o.version = 4402;
  const std::string image = ostrel::testing::WriteImage(dir, "fw.bin", o);
  vf::FrameProfile profile;
  if (image.empty() || !vf::BuiltInProfile("4401", profile)) {
    state.SkipWithError("no image or no frame profile");
    return;
  }
  std::vector<RunResult> results;
  std::uint32_t firstSeed = 1;
  for (auto _ : state) {
    results = RunAll(profile, image, runs, firstSeed);
    firstSeed += static_cast<std::uint32_t>(runs);
  }

  double complete = 0, exhausted = 0, attempts = 0, seconds = 0;
  for (const RunResult& r : results) {
    complete += r.complete ? 1 : 0;
    exhausted += r.exhausted ? 1 : 0;
    attempts += r.attempts;
    seconds += r.seconds;
  }
  const double n = static_cast<double>(results.size());
  const double blocks = std::ceil(double(kImageBytes - kHeaderBytes) / kBlockBytes);
  const double attemptFails = 1 - std::pow(1 - kLoss, blocks + 1);
  state.counters["runs"] = n;
  state.counters["success_pct"] = complete / n * 100;
  state.counters["success_low95_pct"] = WilsonLow(complete, n) * 100;
  state.counters["attempts"] = attempts / n;
  state.counters["update_s"] = seconds / n;
  state.counters["exhausted"] = exhausted;
  state.counters["stalled"] = n - complete - exhausted;
  state.counters["blocks"] = blocks;
  state.counters["theory_pct"] = (1 - std::pow(attemptFails, kMaxTransferRetries + 1)) * 100;
}
// 500 runs take about five minutes; 1,000 show the 99 % goal with 95 % confidence.
BENCHMARK(BM_UpdateUnderLostReplies)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
