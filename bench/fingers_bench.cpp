// The virtual frame's fingers: how much of every beam of the large frame ten fingers cover
// (what the raw beam levels will cost per scan), and one beat of the touch output with ten
// fingers down (mapping, two touch reports, the listeners).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "virtualframe/fingers.h"
#include "virtualframe/virtual_frame.h"

namespace {

using namespace ostrel::vf;

FrameProfile Large() {
  FrameProfile p;
  BuiltInProfile("large", p);
  return p;
}

struct Segment {
  GlassPoint a;
  GlassPoint b;
};

// Every emitter to each lamp its scan offsets reach on the opposite edge.
std::vector<Segment> Beams(const FrameProfile& p) {
  const FrameGeometry g = FrameGeometry::Of(p);
  std::vector<Segment> beams;
  for (int e = 0; e < g.xLamps; ++e) {
    for (std::int8_t o : p.xScanOffsets) {
      const int t = e + o;
      if (t < 0 || t >= g.xLamps) continue;
      beams.push_back({{g.LampX(e), 0}, {g.LampX(t), g.Height()}});
    }
  }
  for (int e = 0; e < g.yLamps; ++e) {
    for (std::int8_t o : p.yScanOffsets) {
      const int t = e + o;
      if (t < 0 || t >= g.yLamps) continue;
      beams.push_back({{0, g.LampY(e)}, {g.Width(), g.LampY(t)}});
    }
  }
  return beams;
}

std::vector<Finger> TenFingers() {
  std::vector<Finger> fingers;
  for (int i = 0; i < 10; ++i) {
    fingers.push_back({i + 1, {150.0 + 140 * i, 200.0 + 60 * i}, 10.0});
  }
  return fingers;
}

void BM_CoveredLengthEveryBeam(benchmark::State& state) {
  const FrameProfile p = Large();
  const std::vector<Segment> beams = Beams(p);
  const std::vector<Finger> fingers = TenFingers();
  for (auto _ : state) {
    double total = 0;
    for (const Segment& s : beams) total += CoveredLength(fingers, s.a, s.b);
    benchmark::DoNotOptimize(total);
  }
  state.counters["beams"] = static_cast<double>(beams.size());
}
BENCHMARK(BM_CoveredLengthEveryBeam)->Unit(benchmark::kMicrosecond);

class Counter : public FrameListener {
 public:
  void OnReport(const ostrel::Report&) override { ++reports; }
  void OnBusChange(bool, const ostrel::HidDeviceEntry&) override {}
  long reports = 0;
};

void BM_TouchBeatTenFingers(benchmark::State& state) {
  FrameOptions options;
  options.manualTouchClock = true;
  auto frame = std::make_shared<VirtualFrame>(Large(), options);
  Counter counter;
  frame->AddListener(&counter);
  for (const Finger& f : TenFingers()) frame->PutFinger(f.centre, f.diameterMm);
  for (auto _ : state) frame->AdvanceTouchClock(options.touchPeriod);
  frame->RemoveListener(&counter);
  state.counters["reports/beat"] =
      static_cast<double>(counter.reports) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TouchBeatTenFingers)->Unit(benchmark::kMicrosecond);

}  // namespace
