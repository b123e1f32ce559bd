// The per-frame work of the algorithm simulation on a frame of 200 x 120 lamps: deciding the
// blocked beams, and a whole scanned frame from its level records to the frame end; and the
// tracker following ten touches.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "simulation/blocked_beams.h"
#include "simulation/scan_pipeline.h"
#include "simulation/scan_records.h"
#include "simulation/touch_tracker.h"

namespace {

using namespace ostrel;

BeamModel FrameModel() {
  std::vector<int> offsets;
  for (int o = -28; o <= 28; o += 2) offsets.push_back(o);
  BeamModel m;
  std::string error;
  if (!BeamModel::Build(MakeScanAxis(200, 0, 0, 12, 12, offsets),
                        MakeScanAxis(120, 0, 0, 12, 12, offsets), m, &error)) {
    std::abort();
  }
  return m;
}

// Lit beams with two touches' worth of shadow: a run of blocked beams every so often.
std::vector<std::uint8_t> FrameLevels(const BeamModel& m) {
  std::vector<std::uint8_t> levels(m.Beams().size(), 70);
  for (std::size_t b = 0; b < levels.size(); ++b) {
    if (b % 400 < 12) levels[b] = 20;
  }
  return levels;
}

void Describe(benchmark::State& state, const BeamModel& m) {
  state.counters["beams"] = static_cast<double>(m.Beams().size());
  state.counters["list_words"] = static_cast<double>(m.StoreWords());
}

void BM_BlockedBeams200x120(benchmark::State& state) {
  const BeamModel m = FrameModel();
  const std::vector<std::uint8_t> levels = FrameLevels(m);
  BlockedBeams blocked;
  blocked.Prepare(m);
  for (auto _ : state) {
    blocked.Compute(m, levels);
    blocked.ClearMarks();  // as the extraction does while it visits the fans
    benchmark::DoNotOptimize(blocked.BlockedCount(kScanX));
  }
  Describe(state, m);
}
BENCHMARK(BM_BlockedBeams200x120);

// Every level record of one frame, then its end: tables, blocked beams and tracking (the
// extraction locates nothing yet).
void BM_ScannedFrame200x120(benchmark::State& state) {
  const BeamModel m = FrameModel();
  const std::vector<std::uint8_t> levels = FrameLevels(m);
  std::vector<Report> records;
  for (std::size_t at = 0; at < levels.size(); at += kRecordPayloadBytes) {
    Report r{kRecordBeamLevels, 1, static_cast<std::uint8_t>(at & 0xFF),
             static_cast<std::uint8_t>(at >> 8)};
    for (std::size_t i = 0; i < kRecordPayloadBytes && at + i < levels.size(); ++i) {
      r[4 + i] = levels[at + i];
    }
    records.push_back(r);
  }
  records.push_back(Report{kRecordFrameEnd});
  // The pipeline around the extraction; the extraction itself is measured in extraction_bench.
  UnbuiltTouchExtraction extraction;
  ScanPipeline pipeline(extraction);
  pipeline.BeginRun(m);
  SimulationPicture picture;
  for (auto _ : state) {
    for (const Report& r : records) pipeline.Apply(r);
    pipeline.TakePicture(picture, true);
  }
  state.counters["records"] = static_cast<double>(records.size());
  Describe(state, m);
}
BENCHMARK(BM_ScannedFrame200x120);

void BM_Tracker10Touches(benchmark::State& state) {
  TouchTracker tracker;
  std::vector<TouchRecord> touches(10);
  std::array<TouchHint, kMaxFrameTouches> hints;
  int frame = 0;
  for (auto _ : state) {
    // Ten touches 80 mm apart, each moving 5 mm per frame, back and forth.
    const int phase = frame++ % 200;
    const int step = phase < 100 ? phase : 200 - phase;
    for (int i = 0; i < 10; ++i) {
      touches[i].x = static_cast<std::int16_t>(400 + 320 * i + 20 * step);
      touches[i].y = static_cast<std::int16_t>(1200 + 10 * step);
      touches[i].w = 40;
      touches[i].h = 40;
    }
    benchmark::DoNotOptimize(tracker.Track(touches));
    benchmark::DoNotOptimize(tracker.Hints(hints));
  }
}
BENCHMARK(BM_Tracker10Touches);

}  // namespace
