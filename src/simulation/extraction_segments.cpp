/*
 * Turns a frame's blocked beams into shadow segments and tracks their state through the extraction
 * passes. Prepare sizes the per-fan tables once per layout. Build then fills the fixed pool
 * direction by direction and fan by fan. The passes test bands with Contains and MeetsRect, mark
 * segments with Claim and Consume, and end each pass with ReleaseClaims.
 */
#include "simulation/extraction_segments.h"

#include <algorithm>

namespace ostrel {

void ShadowSegments::Prepare(const BeamModel& model) {
  for (int d = 0; d < kFanDirections; ++d) {
    const auto fans = static_cast<std::size_t>(model.FanCount(d));
    fanFirst_[d].assign(fans, 0);
    fanCount_[d].assign(fans, 0);
    working_[d].assign(fans, 0);
  }
  // X beams are the model's indices below FirstYBeam and Y beams are the rest, so each axis's
  // table can list every beam of that axis.
  shaded_[kScanX].assign(static_cast<std::size_t>(model.FirstYBeam()), 0);
  shaded_[kScanY].assign(model.Beams().size() - static_cast<std::size_t>(model.FirstYBeam()), 0);
  shadedCount_ = {};
  total_ = 0;
  remaining_ = 0;
  directionFirst_ = {};
}

namespace {

// The lines at the ends of an axis's inner area.
struct Borders {
  AxisLine lower;
  AxisLine upper;
};

Borders BordersOf(const BeamModel& model, int axis) {
  const AreaRect inner = model.InnerArea();
  if (axis == kScanX) return {{inner.left, 0.0f}, {inner.right, 0.0f}};
  return {{inner.top, 0.0f}, {inner.bottom, 0.0f}};
}

}  // namespace

bool ShadowSegments::Build(const BeamModel& model, BlockedBeams& blocked,
                           std::span<const std::uint8_t> levels) {
  const auto beams = model.Beams();
  // Beams past the end of `levels` read as kUnknownLevel instead of indexing out of range.
  const auto levelOf = [&](int beam) {
    return static_cast<std::size_t>(beam) < levels.size() ? levels[beam] : kUnknownLevel;
  };
  total_ = 0;
  shadedCount_ = {};
  bool full = false;
  for (int d = 0; d < kFanDirections; ++d) {
    directionFirst_[d] = total_;
    std::fill(fanCount_[d].begin(), fanCount_[d].end(), 0);
    std::fill(working_[d].begin(), working_[d].end(), 0);
    const int fans = model.FanCount(d);
    const Borders borders = BordersOf(model, FanAxis(d));
    for (int k = 0; k < fans; ++k) {
      // This is set before the mark test, so an unmarked fan still has a valid start with zero
      // segments.
      fanFirst_[d][k] = static_cast<std::uint16_t>(total_);
      if (!blocked.Marked(d, k)) continue;
      blocked.ClearMark(d, k);
      // Once the pool is full, later fans are visited only to clear their marks.
      if (full) continue;
      const auto fanBeams = model.FanBeams(d, k);
      const int n = static_cast<int>(fanBeams.size());
      int i = 0;
      while (i < n) {
        if (!blocked.Blocked(fanBeams[i])) {
          ++i;
          continue;
        }
        const int runStart = i;
        int level = 0;
        while (i < n && blocked.Blocked(fanBeams[i])) {
          // The run's level is its highest percentage: levels 20, 55 and 40 give 55.
          level = std::max(level, LevelPercent(levelOf(fanBeams[i])));
          ++i;
        }
        const int runEnd = i - 1;
        // Only leaving fans feed the shaded list, which keeps each blocked beam of an axis in it
        // once.
        if (d == kFanXLeaving || d == kFanYLeaving) {
          const int axis = FanAxis(d);
          for (int b = runStart; b <= runEnd; ++b) {
            if (shadedCount_[axis] < shaded_[axis].size()) {
              shaded_[axis][shadedCount_[axis]++] = fanBeams[b];
            }
          }
        }
        // The run's beams are already listed by this point, but a full pool discards the whole
        // frame below anyway.
        if (total_ == kSegmentPoolSize) {
          full = true;
          break;
        }
        ShadowSegment s;
        std::uint8_t leftKind = kBoundaryOwnFan;
        std::uint8_t rightKind = kBoundaryOwnFan;
        // A run at the fan's first beam has no lit neighbour in its own fan. It borrows the first
        // beam of the nearest earlier fan whose first beam is lit, or the lower border when there
        // is none.
        if (runStart > 0) {
          s.left = LineOf(beams[fanBeams[runStart - 1]]);
        } else {
          leftKind = kBoundaryBorrowed;
          s.left = borders.lower;
          for (int e = k - 1; e >= 0; --e) {
            const auto earlier = model.FanBeams(d, e);
            if (!earlier.empty() && !blocked.Blocked(earlier.front())) {
              s.left = LineOf(beams[earlier.front()]);
              break;
            }
          }
        }
        if (runEnd < n - 1) {
          s.right = LineOf(beams[fanBeams[runEnd + 1]]);
        } else {
          rightKind = kBoundaryBorrowed;
          s.right = borders.upper;
          for (int l = k + 1; l < fans; ++l) {
            const auto later = model.FanBeams(d, l);
            if (!later.empty() && !blocked.Blocked(later.back())) {
              s.right = LineOf(beams[later.back()]);
              break;
            }
          }
        }
        s.firstShaded = LineOf(beams[fanBeams[runStart]]);
        s.lastShaded = LineOf(beams[fanBeams[runEnd]]);
        s.level = static_cast<std::uint8_t>(std::min(level, 255));
        // An own-fan left side and a borrowed right side give 1 | 2<<2 | 0x10 = 0x19.
        s.flags = static_cast<std::uint8_t>(leftKind | rightKind << 2 | kSegmentFinished);
        s.firstBeam = static_cast<std::uint8_t>(runStart);
        s.beams = static_cast<std::uint8_t>(runEnd - runStart + 1);
        pool_[total_] = s;
        fanOf_[total_] = static_cast<std::uint16_t>(k);
        directionOf_[total_] = static_cast<std::uint8_t>(d);
        ++total_;
        ++fanCount_[d][k];
        ++working_[d][k];
      }
    }
  }
  directionFirst_[kFanDirections] = total_;
  // A full pool leaves nothing usable, so every count and start is zeroed: Total, Remaining and
  // the fan tables then all read as empty.
  if (full) {
    blocked.ClearMarks();
    total_ = 0;
    shadedCount_ = {};
    for (int d = 0; d <= kFanDirections; ++d) directionFirst_[d] = 0;
    for (int d = 0; d < kFanDirections; ++d) {
      std::fill(fanCount_[d].begin(), fanCount_[d].end(), 0);
      std::fill(working_[d].begin(), working_[d].end(), 0);
      std::fill(fanFirst_[d].begin(), fanFirst_[d].end(), 0);
    }
  }
  remaining_ = total_;
  return !full;
}

bool ShadowSegments::Contains(int i, OutlinePoint p) const {
  const int axis = FanAxis(directionOf_[i]);
  // A point lying exactly on either boundary line counts as inside.
  return SideOf(axis, pool_[i].left, p) >= 0 && SideOf(axis, pool_[i].right, p) <= 0;
}

bool ShadowSegments::MeetsRect(int i, const AreaRect& r) const {
  return BandMeetsRect(FanAxis(directionOf_[i]), pool_[i].left, pool_[i].right, r);
}

void ShadowSegments::Consume(int i) {
  ShadowSegment& s = pool_[i];
  // Consuming twice would decrement the counters twice.
  if (s.Consumed()) return;
  // The boundary kind bits are kept, and finished and claimed give way to consumed.
  s.flags = static_cast<std::uint8_t>((s.flags & ~(kSegmentFinished | kSegmentClaimed)) |
                                      kSegmentConsumed);
  --working_[directionOf_[i]][fanOf_[i]];
  --remaining_;
}

void ShadowSegments::ReleaseClaims() {
  // Only the claimed bit is cleared, so consumed segments stay consumed.
  for (int i = 0; i < total_; ++i) {
    pool_[i].flags = static_cast<std::uint8_t>(pool_[i].flags & ~kSegmentClaimed);
  }
}

}  // namespace ostrel
