// The shadows of one scanned frame: every run of blocked beams in a marked lamp fan becomes a
// ShadowSegment, bounded by the lines on either side of the run. All segments of a frame
// share one pool of 1500.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/extraction_geometry.h"

namespace ostrel {

inline constexpr int kSegmentPoolSize = 1500;

// Boundary kinds: a beam of the segment's own fan, or a line taken from another fan or a
// border of the inner area.
inline constexpr std::uint8_t kBoundaryOwnFan = 1;
inline constexpr std::uint8_t kBoundaryBorrowed = 2;
// Flags: the left boundary's kind in bits 0-1, the right one's in bits 2-3; then the
// segment's state.
inline constexpr std::uint8_t kSegmentFinished = 0x10;
inline constexpr std::uint8_t kSegmentClaimed = 0x20;   // by a candidate of the current pass
inline constexpr std::uint8_t kSegmentConsumed = 0x40;  // by a committed candidate

struct ShadowSegment {
  AxisLine left;
  AxisLine right;
  AxisLine firstShaded;  // the run's outermost shaded beams
  AxisLine lastShaded;
  std::uint8_t level = 0;  // the largest percentage among the run's beams
  std::uint8_t flags = 0;
  std::uint8_t firstBeam = 0;  // the run's place in its fan
  std::uint8_t beams = 0;      // and its length

  int LeftKind() const { return flags & 0x03; }
  int RightKind() const { return (flags >> 2) & 0x03; }
  bool Consumed() const { return (flags & kSegmentConsumed) != 0; }
  bool Claimed() const { return (flags & kSegmentClaimed) != 0; }
  // Neither consumed nor claimed in this pass.
  bool Free() const { return (flags & (kSegmentConsumed | kSegmentClaimed)) == 0; }
};

class ShadowSegments {
 public:
  // Sizes the per-fan tables for a layout.
  void Prepare(const BeamModel& model);

  // The frame's segments, direction by direction and fan by fan. Every lamp mark is cleared,
  // also when the pool runs full; false then, and the frame yields no touch.
  bool Build(const BeamModel& model, BlockedBeams& blocked, std::span<const std::uint8_t> levels);

  int Total() const { return total_; }
  // Segments not yet consumed.
  int Remaining() const { return remaining_; }

  ShadowSegment& At(int i) { return pool_[i]; }
  const ShadowSegment& At(int i) const { return pool_[i]; }
  int FanOf(int i) const { return fanOf_[i]; }
  int DirectionOf(int i) const { return directionOf_[i]; }

  // The segments of a direction are [DirectionFirst(d), DirectionFirst(d + 1)); those of one
  // fan [FanFirst, FanFirst + FanSegments).
  int DirectionFirst(int direction) const { return directionFirst_[direction]; }
  int FanFirst(int direction, int fan) const { return fanFirst_[direction][fan]; }
  int FanSegments(int direction, int fan) const { return fanCount_[direction][fan]; }
  // The fan's segments not yet consumed.
  int WorkingCount(int direction, int fan) const { return working_[direction][fan]; }

  // The frame's blocked beams of an axis, each once (as the segments of its leaving fans
  // hold them), in segment order.
  std::span<const std::uint16_t> ShadedBeams(int axis) const {
    return std::span<const std::uint16_t>(shaded_[axis]).first(shadedCount_[axis]);
  }

  // Whether the band of segment i contains p, or meets the rectangle.
  bool Contains(int i, OutlinePoint p) const;
  bool MeetsRect(int i, const AreaRect& r) const;

  void Claim(int i) { pool_[i].flags |= kSegmentClaimed; }
  void Consume(int i);
  // Ends a pass: claims that were not consumed are let go.
  void ReleaseClaims();

 private:
  std::array<ShadowSegment, kSegmentPoolSize> pool_{};
  std::array<std::uint16_t, kSegmentPoolSize> fanOf_{};
  std::array<std::uint8_t, kSegmentPoolSize> directionOf_{};
  std::array<int, kFanDirections + 1> directionFirst_{};
  std::array<std::vector<std::uint16_t>, kFanDirections> fanFirst_;
  std::array<std::vector<std::uint8_t>, kFanDirections> fanCount_;
  std::array<std::vector<std::uint8_t>, kFanDirections> working_;
  std::array<std::vector<std::uint16_t>, 2> shaded_;
  std::array<std::size_t, 2> shadedCount_{};
  int total_ = 0;
  int remaining_ = 0;
};

}  // namespace ostrel
