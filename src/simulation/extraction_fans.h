// The lamp fans as the touch extraction looks them up: each fan's outermost beams as lines,
// the fans that can reach a place, and what a fan's beams say about a point. Sized once per
// layout; a frame only reads it.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/extraction_geometry.h"

namespace ostrel {

// What the beams of one fan say about a point.
enum class FanView {
  kOutside,  // the point is not between the fan's outermost beams
  kShadow,   // a beam next to the point is blocked, and no lit one passes within the reach
  kLit,      // a lit beam next to the point passes within the given reach
  kBetween,  // the beams on both sides are lit but further away: a finger could sit between
};

class FanIndex {
 public:
  // Sizes the tables for `model` (its beams and fans are read, not kept).
  void Prepare(const BeamModel& model);
  // Whether Prepare last saw this model's layout.
  bool PreparedFor(const BeamModel& model) const;

  // Fans of `direction` that may reach across values lo..hi: the range [first, end).
  struct Range {
    int first = 0;
    int end = 0;
  };
  Range Near(int direction, float lo, float hi) const;
  // Near() for a rectangle, in the direction's axis.
  Range Near(int direction, const AreaRect& r) const;

  const AxisLine& FirstLine(int direction, int fan) const { return first_[direction][fan]; }
  const AxisLine& LastLine(int direction, int fan) const { return last_[direction][fan]; }
  bool Spans(int direction, int fan, OutlinePoint p) const;
  bool SpansRect(int direction, int fan, const AreaRect& r) const;

  // The fan's beams on either side of p: lit within `reach` millimetres, else blocked, else
  // lit and further away.
  FanView Look(const BeamModel& model, const BlockedBeams& blocked, int direction, int fan,
               OutlinePoint p, float reach) const;

 private:
  std::array<std::vector<AxisLine>, kFanDirections> first_;
  std::array<std::vector<AxisLine>, kFanDirections> last_;
  std::array<std::vector<float>, kFanDirections> position_;
  std::array<float, kFanDirections> reach_{};
  const Beam* beams_ = nullptr;
  std::size_t beamCount_ = 0;
  int xSize_ = 0;
  int ySize_ = 0;
};

}  // namespace ostrel
