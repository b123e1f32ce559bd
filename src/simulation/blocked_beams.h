// The first step of every scanned frame: which beams are blocked, which lamp fans they mark,
// and how many are blocked per axis. The tables are sized once per run; a frame only rewrites
// them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "simulation/beam_model.h"

namespace ostrel {

// A beam level as a percentage of the unblocked level 70, in integer division.
inline constexpr int LevelPercent(std::uint8_t level) {
  return 100 * level / 70;
}
// Percentages at or below this count as blocked (levels up to 42).
inline constexpr int kBlockedPercent = 60;
// The level of a beam the frame has sent nothing for: lit, so that missing data never reads
// as a touch.
inline constexpr std::uint8_t kUnknownLevel = 0xFF;

class BlockedBeams {
 public:
  // Sizes the tables for `model` and clears them, marks included.
  void Prepare(const BeamModel& model);

  // Decides every beam from its level (one byte per beam, in beam order; beams past the end
  // of `levels` have kUnknownLevel). Clears the flags and counts first, but not the lamp marks: the
  // extraction clears each mark as it visits the fan.
  void Compute(const BeamModel& model, std::span<const std::uint8_t> levels);

  bool Blocked(int beam) const { return blocked_[beam] != 0; }
  std::span<const std::uint8_t> Flags() const { return blocked_; }
  std::uint16_t BlockedCount(int axis) const { return counts_[axis]; }
  bool Marked(int direction, int fan) const { return marks_[direction][fan] != 0; }
  void ClearMark(int direction, int fan) { marks_[direction][fan] = 0; }
  void ClearMarks();

 private:
  std::vector<std::uint8_t> blocked_;
  std::array<std::vector<std::uint8_t>, kFanDirections> marks_;
  std::array<std::uint16_t, 2> counts_{};
};

}  // namespace ostrel
