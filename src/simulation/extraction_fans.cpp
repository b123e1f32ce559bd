/*
 * Builds per-layout lookup tables for the lamp fans and answers per-frame questions from them.
 * Prepare stores each fan's position and outermost beam lines, and per direction the farthest any
 * beam strays from its fan's position. Near turns that spread into a binary search over positions,
 * Spans and SpansRect test against the outermost lines, and Look walks one fan's beams at a point
 * against a frame's blocked set. Prepare must run before any query.
 */
#include "simulation/extraction_fans.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

// Positions are stored in fan order, so Near's binary search needs a direction's fans ordered by
// ascending position.
void FanIndex::Prepare(const BeamModel& model) {
  const auto beams = model.Beams();
  beams_ = beams.data();
  beamCount_ = beams.size();
  xSize_ = model.Xsize();
  ySize_ = model.Ysize();
  for (int d = 0; d < kFanDirections; ++d) {
    const int fans = model.FanCount(d);
    const float across = static_cast<float>(FanAxis(d) == kScanX ? ySize_ : xSize_);
    first_[d].assign(static_cast<std::size_t>(fans), AxisLine{});
    last_[d].assign(static_cast<std::size_t>(fans), AxisLine{});
    position_[d].assign(static_cast<std::size_t>(fans), 0.0f);
    float reach = 0.0f;
    for (int k = 0; k < fans; ++k) {
      const auto fanBeams = model.FanBeams(d, k);
      const float pos = model.Fan(d, k).position;
      position_[d][k] = pos;
      if (fanBeams.empty()) {
        // A fan without beams spans nothing: its lines stand apart the wrong way round.
        first_[d][k] = {pos + 1.0f, 0.0f};
        last_[d][k] = {pos - 1.0f, 0.0f};
        continue;
      }
      first_[d][k] = LineOf(beams[fanBeams.front()]);
      last_[d][k] = LineOf(beams[fanBeams.back()]);
      for (const std::uint16_t b : fanBeams) {
        const AxisLine l = LineOf(beams[b]);
        // Beam lines are straight, so a beam's largest offset from the fan position over 0..across
        // is at one of the two ends. For example, a beam at pos+2 at one end and pos-4 at the
        // other raises reach to 4.
        reach = std::max({reach, std::fabs(l.At(0.0f) - pos), std::fabs(l.At(across) - pos)});
      }
    }
    reach_[d] = reach;
  }
}

bool FanIndex::PreparedFor(const BeamModel& model) const {
  const auto beams = model.Beams();
  if (beams_ != beams.data() || beamCount_ != beams.size() || xSize_ != model.Xsize() ||
      ySize_ != model.Ysize() || beamCount_ == 0) {
    return false;
  }
  for (int d = 0; d < kFanDirections; ++d) {
    if (position_[d].size() != static_cast<std::size_t>(model.FanCount(d))) return false;
  }
  return true;
}

FanIndex::Range FanIndex::Near(int direction, float lo, float hi) const {
  const auto& pos = position_[direction];
  // Widening by reach keeps fans whose beams lean into lo..hi from outside it. For example,
  // positions 0, 10 and 20 with reach 3 and lo = hi = 12 search 9..15 and give [1, 2), the fan at
  // 10 alone.
  const auto from = std::lower_bound(pos.begin(), pos.end(), lo - reach_[direction]);
  const auto to = std::upper_bound(from, pos.end(), hi + reach_[direction]);
  return {static_cast<int>(from - pos.begin()), static_cast<int>(to - pos.begin())};
}

FanIndex::Range FanIndex::Near(int direction, const AreaRect& r) const {
  return FanAxis(direction) == kScanX ? Near(direction, r.left, r.right)
                                      : Near(direction, r.top, r.bottom);
}

bool FanIndex::Spans(int direction, int fan, OutlinePoint p) const {
  const int axis = FanAxis(direction);
  return SideOf(axis, first_[direction][fan], p) >= 0 &&
         SideOf(axis, last_[direction][fan], p) <= 0;
}

bool FanIndex::SpansRect(int direction, int fan, const AreaRect& r) const {
  return BandMeetsRect(FanAxis(direction), first_[direction][fan], last_[direction][fan], r);
}

FanView FanIndex::Look(const BeamModel& model, const BlockedBeams& blocked, int direction, int fan,
                       OutlinePoint p, float reach) const {
  const int axis = FanAxis(direction);
  const auto fanBeams = model.FanBeams(direction, fan);
  if (fanBeams.empty()) return FanView::kOutside;
  const float across = Across(axis, p);
  const float along = Along(axis, p);
  const auto beams = model.Beams();
  float before = LineOf(beams[fanBeams[0]]).At(along);
  if (across < before) return FanView::kOutside;
  // This assumes the beams' across values at p rise with index. The loop stops at the first beam
  // at or past p, so beams i-1 and i bracket it.
  for (std::size_t i = 1; i < fanBeams.size(); ++i) {
    const float after = LineOf(beams[fanBeams[i]]).At(along);
    if (across > after) {
      before = after;
      continue;
    }
    // A lit beam within the reach speaks against a touch here even beside a shaded one: a
    // touch shades every beam through its middle. Near the fan's lamp the beams lie closer
    // together than the reach, so more than the two beside p are looked at.
    for (std::size_t j = i; j-- > 0;) {
      if (across - LineOf(beams[fanBeams[j]]).At(along) >= reach) break;
      if (!blocked.Blocked(fanBeams[j])) return FanView::kLit;
    }
    for (std::size_t j = i; j < fanBeams.size(); ++j) {
      if (LineOf(beams[fanBeams[j]]).At(along) - across >= reach) break;
      if (!blocked.Blocked(fanBeams[j])) return FanView::kLit;
    }
    // Neither scan found a lit beam within reach, so both lit neighbours mean a wide gap, and a
    // blocked one means shadow.
    const bool beforeLit = !blocked.Blocked(fanBeams[i - 1]);
    const bool afterLit = !blocked.Blocked(fanBeams[i]);
    return beforeLit && afterLit ? FanView::kBetween : FanView::kShadow;
  }
  // On the last beam itself.
  if (across == before) {
    if (blocked.Blocked(fanBeams.back())) return FanView::kShadow;
    return FanView::kLit;
  }
  return FanView::kOutside;
}

}  // namespace ostrel
