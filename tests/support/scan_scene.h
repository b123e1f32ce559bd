// Synthetic scanned frames for the extraction's tests and measurements: fingers as circles in
// the frame's millimetres, and each beam's level from how close its line passes to a finger
// (dark inside the finger's radius, a soft edge of about a millimetre, optional noise from a
// seed). A test helper only: the virtual frame's own physical model is what recordings come
// from. Free of GoogleTest, so that the measurement program can use it too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/scan_records.h"
#include "transport/report.h"

namespace ostrel::testing {

struct Finger {
  float x = 0;  // centre, millimetres
  float y = 0;
  float diameter = 10;
};

// The frame the figures are measured on: 200 x 120 lamps, 10 mm borders, scan offsets
// -8..8 on X and -6..6 on Y in steps of two lamps (emitters in the middle of an axis sit on
// every second lamp, so an odd offset would aim at a lamp that is no emitter position).
inline bool BuildMeasureModel(BeamModel& out, std::string* error = nullptr) {
  std::vector<int> x;
  for (int o = -8; o <= 8; o += 2) x.push_back(o);
  std::vector<int> y;
  for (int o = -6; o <= 6; o += 2) y.push_back(o);
  return BeamModel::Build(MakeScanAxis(200, 0, 0, 10, 10, x), MakeScanAxis(120, 0, 0, 10, 10, y),
                          out, error);
}

// A small reproducible noise source (the standard engines' distributions differ between
// libraries).
class SceneNoise {
 public:
  explicit SceneNoise(std::uint64_t seed) : state_(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Uniform in [-amplitude, amplitude].
  int Offset(int amplitude) {
    if (amplitude <= 0) return 0;
    return static_cast<int>(Next() % static_cast<std::uint64_t>(2 * amplitude + 1)) - amplitude;
  }
  // Uniform in [lo, hi).
  float Uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(Next() >> 40) / static_cast<float>(1ull << 24);
  }

 private:
  std::uint64_t state_;
};

struct SceneOptions {
  int litLevel = 70;        // the level of an unblocked beam (percentage 100)
  float softEdgeMm = 1.0f;  // from dark at the radius to lit this much further out
  int noise = 0;            // each level moves by up to this much
};

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
inline float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = ax + t * dx - px;
  const float ey = ay + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

// One level per beam of `model`, in beam order.
inline std::vector<std::uint8_t> RenderLevels(const BeamModel& model,
                                              std::span<const Finger> fingers,
                                              const SceneOptions& options = {},
                                              SceneNoise* noise = nullptr) {
  const auto beams = model.Beams();
  const float xs = static_cast<float>(model.Xsize());
  const float ys = static_cast<float>(model.Ysize());
  std::vector<std::uint8_t> levels(beams.size());
  for (std::size_t b = 0; b < beams.size(); ++b) {
    const Beam& beam = beams[b];
    const bool xBeam = static_cast<int>(b) < model.FirstYBeam();
    float ax, ay, bx, by;
    if (xBeam) {
      ax = beam.start, ay = 0, bx = beam.start + beam.slope * ys, by = ys;
    } else {
      ax = 0, ay = beam.start, bx = xs, by = beam.start + beam.slope * xs;
    }
    float lit = 1.0f;
    for (const Finger& f : fingers) {
      const float d = DistanceToSegment(f.x, f.y, ax, ay, bx, by) - f.diameter / 2;
      const float share = options.softEdgeMm > 0 ? d / options.softEdgeMm : (d > 0 ? 1.0f : 0.0f);
      lit = std::min(lit, std::clamp(share, 0.0f, 1.0f));
    }
    int level = static_cast<int>(std::lround(lit * static_cast<float>(options.litLevel)));
    if (noise != nullptr) level += noise->Offset(options.noise);
    levels[b] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
  }
  return levels;
}

// The frame's raw output for one scanned frame: level records of 60 beams each, then the
// frame end.
inline std::vector<Report> FrameRecords(std::span<const std::uint8_t> levels,
                                        std::uint8_t frameNumber = 0) {
  std::vector<Report> records;
  for (std::size_t at = 0; at < levels.size(); at += kRecordPayloadBytes) {
    Report r{};
    r[0] = kRecordBeamLevels;
    r[1] = frameNumber;
    r[2] = static_cast<std::uint8_t>(at & 0xFF);
    r[3] = static_cast<std::uint8_t>(at >> 8);
    for (std::size_t i = 0; i < kRecordPayloadBytes && at + i < levels.size(); ++i) {
      r[4 + i] = levels[at + i];
    }
    records.push_back(r);
  }
  Report end{};
  end[0] = kRecordFrameEnd;
  records.push_back(end);
  return records;
}

}  // namespace ostrel::testing
