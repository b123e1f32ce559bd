/*
 * Decides which beams of a frame are blocked from their levels, marks the lamp fans at both ends
 * of each blocked beam and counts blocked beams per axis; Prepare must size the tables before
 * Compute indexes them.
 */
#include "simulation/blocked_beams.h"

#include <algorithm>

namespace ostrel {

void BlockedBeams::Prepare(const BeamModel& model) {
  blocked_.assign(model.Beams().size(), 0);
  for (int d = 0; d < kFanDirections; ++d) {
    marks_[d].assign(static_cast<std::size_t>(model.FanCount(d)), 0);
  }
  counts_ = {};
}

void BlockedBeams::Compute(const BeamModel& model, std::span<const std::uint8_t> levels) {
  const auto beams = model.Beams();
  const std::size_t firstY = static_cast<std::size_t>(model.FirstYBeam());
  counts_ = {};
  for (std::size_t b = 0; b < beams.size(); ++b) {
    const std::uint8_t v = b < levels.size() ? levels[b] : kUnknownLevel;
    const bool blocked = LevelPercent(v) <= kBlockedPercent;
    blocked_[b] = blocked ? 1 : 0;
    if (!blocked) continue;
    const Beam& beam = beams[b];
    if (b < firstY) {
      marks_[kFanXArriving][beam.pairFirst] = 1;
      marks_[kFanXLeaving][beam.pairSecond] = 1;
      ++counts_[kScanX];
    } else {
      // Y beams mark the leaving fan at their first lamp and the arriving fan at their second, the
      // reverse of X beams.
      marks_[kFanYLeaving][beam.pairFirst] = 1;
      marks_[kFanYArriving][beam.pairSecond] = 1;
      ++counts_[kScanY];
    }
  }
}

void BlockedBeams::ClearMarks() {
  for (auto& m : marks_) std::fill(m.begin(), m.end(), 0);
}

}  // namespace ostrel
