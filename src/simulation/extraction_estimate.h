// How many touches each fan direction sees in a frame, from its near-straight blocked beams:
// beams that come within a lamp pitch of each other inside the inner area are taken as the
// shadow of one touch. The larger estimate of each axis sets how many fruitless passes the
// extraction allows.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/beam_model.h"
#include "simulation/extraction_segments.h"

namespace ostrel {

inline constexpr int kMaxTouchEstimate = 15;

class TouchCountEstimate {
 public:
  // Per direction, at most kMaxTouchEstimate each.
  std::array<int, kFanDirections> Estimate(const BeamModel& model, const ShadowSegments& segments);

 private:
  // Near-straight beams looked at per direction; a frame with more is already at the cap.
  static constexpr int kMaxLines = 256;
  int Find(int i);
  std::array<AxisLine, kMaxLines> lines_{};
  std::array<std::int16_t, kMaxLines> parent_{};
};

}  // namespace ostrel
