// The cost of the touch-point extraction per scanned frame on the 200 x 120-lamp frame, for
// 1, 5 and 10 fingers of 10 mm: a frame without hints (as the touches' first frame is) and a
// frame with the tracker's hints from the frame before (touches that stay on). Each iteration
// decides the blocked beams again, since the extraction clears the lamp marks it visits;
// BM_BlockedBeamsOnly gives that share.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "simulation/blocked_beams.h"
#include "simulation/touch_extraction.h"
#include "simulation/touch_tracker.h"
#include "support/scan_scene.h"

namespace {

using namespace ostrel;
using ostrel::testing::Finger;

const BeamModel& Model() {
  static const BeamModel model = [] {
    BeamModel m;
    if (!testing::BuildMeasureModel(m)) std::abort();
    return m;
  }();
  return model;
}

// `count` fingers at least 60 mm apart and 40 mm inside the borders, from a fixed seed.
std::vector<Finger> Fingers(int count) {
  const AreaRect a = Model().InnerArea();
  testing::SceneNoise rng(static_cast<std::uint64_t>(count) * 31 + 7);
  std::vector<Finger> f;
  while (static_cast<int>(f.size()) < count) {
    const Finger c{rng.Uniform(a.left + 40, a.right - 40), rng.Uniform(a.top + 40, a.bottom - 40),
                   10.0f};
    bool apart = true;
    for (const Finger& o : f) apart = apart && std::hypot(o.x - c.x, o.y - c.y) >= 60.0f;
    if (apart) f.push_back(c);
  }
  return f;
}

void Extract(benchmark::State& state, bool withHints) {
  const BeamModel& m = Model();
  const int count = static_cast<int>(state.range(0));
  const std::vector<Finger> fingers = Fingers(count);
  testing::SceneNoise noise(3);
  testing::SceneOptions options;
  options.noise = 4;
  const std::vector<std::uint8_t> levels = testing::RenderLevels(m, fingers, options, &noise);
  BlockedBeams blocked;
  blocked.Prepare(m);
  ShadowTouchExtraction extraction;
  ExtractionOutput out;
  std::array<TouchHint, kMaxFrameTouches> hints{};
  int hintCount = 0;
  if (withHints) {
    // Two frames first, so that the tracker predicts every touch.
    TouchTracker tracker;
    for (int i = 0; i < 2; ++i) {
      blocked.Compute(m, levels);
      extraction.Extract({m, blocked, levels, std::span<const TouchHint>(hints.data(), hintCount)},
                         out);
      tracker.Track(std::span<const TouchRecord>(out.touches.data(), out.count));
      hintCount = tracker.Hints(hints);
    }
  }
  long touches = 0;
  for (auto _ : state) {
    blocked.Compute(m, levels);
    extraction.Extract({m, blocked, levels, std::span<const TouchHint>(hints.data(), hintCount)},
                       out);
    touches += out.count;
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["fingers"] = count;
  state.counters["touches"] =
      benchmark::Counter(static_cast<double>(touches), benchmark::Counter::kAvgIterations);
  state.counters["segments"] = extraction.LastFrame().segments;
  state.counters["passes"] = extraction.LastFrame().passes;
}

void BM_ExtractFirstFrame(benchmark::State& state) {
  Extract(state, false);
}
BENCHMARK(BM_ExtractFirstFrame)->Arg(1)->Arg(5)->Arg(10);

void BM_ExtractWithHints(benchmark::State& state) {
  Extract(state, true);
}
BENCHMARK(BM_ExtractWithHints)->Arg(1)->Arg(5)->Arg(10);

void BM_BlockedBeamsOnly(benchmark::State& state) {
  const BeamModel& m = Model();
  const std::vector<std::uint8_t> levels =
      testing::RenderLevels(m, Fingers(static_cast<int>(state.range(0))));
  BlockedBeams blocked;
  blocked.Prepare(m);
  for (auto _ : state) {
    blocked.Compute(m, levels);
    blocked.ClearMarks();
    benchmark::DoNotOptimize(blocked.BlockedCount(kScanX));
  }
}
BENCHMARK(BM_BlockedBeamsOnly)->Arg(10);

}  // namespace
