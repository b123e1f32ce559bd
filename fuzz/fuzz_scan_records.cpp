// Recorded scan data of any content: the records fill their tables only, the extraction's
// touches and outlines and the tracker's identities stay in range, and the replay's steps stay
// inside the file. Byte 0 picks the
// replay's controls; the rest is the recording.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulation/record_file.h"
#include "simulation/scan_pipeline.h"
#include "simulation/scan_replay.h"

namespace {

using namespace ostrel;

// Takes the frame's own touch reports as located touches, so that hostile positions reach
// the tracker.
class PointsAsTouches final : public TouchExtraction {
 public:
  bool Locates() const override { return true; }
  void Reset() override {}
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override {
    in.blocked.ClearMarks();
    out.count = 0;
    for (std::size_t b = 0; b + 4 < in.levels.size() && out.count < kMaxFrameTouches; b += 97) {
      TouchRecord r;
      r.x = static_cast<std::int16_t>(in.levels[b] << 8 | in.levels[b + 1]);
      r.y = static_cast<std::int16_t>(in.levels[b + 2] << 8 | in.levels[b + 3]);
      r.tag = in.levels[b + 4] << 8;
      out.touches[out.count++] = r;
    }
  }
};

BeamModel Model() {
  std::vector<int> offsets;
  for (int o = -10; o <= 10; o += 2) offsets.push_back(o);
  BeamModel m;
  if (!BeamModel::Build(MakeScanAxis(60, 1, 2, 10, 12, offsets),
                        MakeScanAxis(40, 0, 1, 8, 9, offsets), m, nullptr)) {
    std::abort();
  }
  return m;
}

void CheckPicture(ScanPipeline& pipeline, bool modelDrawn) {
  SimulationPicture p;
  pipeline.TakePicture(p, modelDrawn);
  if (p.frameOutlines.count < 0 || p.frameOutlines.count > kFrameOutlineSlots) std::abort();
  for (const Outline& o : p.frameOutlines.outlines) {
    if (o.count < 0 || o.count > kMaxOutlinePoints) std::abort();
  }
  const TrackResult t = pipeline.LastTracks();
  if (t.count < 0 || t.count > kMaxIdentities) std::abort();
  for (int i = 0; i < t.count; ++i) {
    if (t.touches[i].state != kTouchUnassigned && t.touches[i].Identity() != i) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const BeamModel model = Model();
  const std::uint8_t controls = data[0];
  ++data;
  --size;

  // Straight through the pipeline, as the frame's live output arrives.
  PointsAsTouches extraction;
  ScanPipeline pipeline(extraction);
  pipeline.BeginRun(model);
  int frames = 0;
  for (std::size_t at = 0; at + kReportSize <= size; at += kReportSize) {
    Report r{};
    std::copy_n(data + at, kReportSize, r.begin());
    if (pipeline.Apply(r) != FrameResult::kNoFrame) CheckPicture(pipeline, (++frames & 1) != 0);
  }
  if (pipeline.FrameCounter() != frames) std::abort();

  // The same records through the touch-point extraction itself: every output in range.
  static ShadowTouchExtraction located;
  ScanPipeline locating(located);
  locating.BeginRun(model);
  for (std::size_t at = 0; at + kReportSize <= size; at += kReportSize) {
    Report r{};
    std::copy_n(data + at, kReportSize, r.begin());
    if (locating.Apply(r) == FrameResult::kNoFrame) continue;
    const ExtractionFrameReport& report = located.LastFrame();
    if (report.output < 0 || report.output > kMaxFrameTouches) std::abort();
    SimulationPicture p;
    locating.TakePicture(p, true);
    if (p.touchOutlineCount < 0 || p.touchOutlineCount > kMaxFrameTouches) std::abort();
    for (int i = 0; i < p.touchOutlineCount; ++i) {
      const Outline& o = p.touchOutlines[i];
      if (o.count < 0 || o.count > kMaxOutlinePoints) std::abort();
      for (int j = 0; j < o.count; ++j) {
        if (!std::isfinite(o.points[j].x) || !std::isfinite(o.points[j].y)) std::abort();
      }
    }
    CheckPicture(locating, true);
  }

  // Replayed from a file, with pauses and steps both ways.
  static const std::string path = "/tmp/ostrel-fuzz-replay-" + std::to_string(::getpid()) + ".dat";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  // Bytes that are no recording are refused before any replay; that is the answer for them.
  std::string refused;
  if (!RecordFile().Open(path, &refused)) {
    std::remove(path.c_str());
    return 0;
  }
  pipeline.BeginRun(model);
  ScanReplay replay(pipeline, path);
  replay.SetSpeed(0);
  for (int tick = 0; tick < 400 && replay.Passes() < 3; ++tick) {
    const int pattern = (controls >> (tick % 8)) & 1;
    if (tick % 5 == 0) replay.TogglePause();
    if (pattern != 0) replay.StepBack();
    if (tick % 3 == 0) replay.StepForward();
    const ReplayTick t = replay.Tick();
    if (t.event == ReplayEvent::kNoFile) std::abort();
    if (pipeline.FrameCounter() < 0) std::abort();
    CheckPicture(pipeline, true);
  }
  std::remove(path.c_str());
  return 0;
}
