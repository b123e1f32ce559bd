/*
 * Builds the beam model from two ScanAxis descriptions in fixed passes. The passes are: a check of
 * each axis, the emitter lists written into the shared 16-bit store, a lamp-to-position index, one
 * Beam per emitter and target pair with all X beams before all Y beams, four fan families that
 * group beam numbers by the emitter position they leave or arrive at, and a slope-spread figure.
 * Each pass reads only what earlier passes produced. The finished model is moved into out only
 * after every pass succeeds, so a refusal leaves out default-constructed. Refuse builds the error
 * text from DescribeLayout plus a reason.
 */
#include "simulation/beam_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel {

namespace {

constexpr float kMaxSlopeSpread = 0.08f;
constexpr int kSpreadNeighbours = 10;
constexpr float kShrinkMm = 30.0f;

// Writes into the shared list store and notices when it is full; building stops there, so a
// hostile layout costs no more than the store's size.
class StoreWriter {
 public:
  StoreWriter(std::array<std::uint16_t, kEmitterStoreWords>& store, std::size_t& used)
      : store_(store), used_(used) {}
  // Refuses once used_ reaches the store size and leaves used_ unchanged, so BuildEmitterLists
  // returns false and Build refuses the layout.
  bool Put(int word) {
    if (used_ >= store_.size()) return false;
    store_[used_++] = static_cast<std::uint16_t>(word);
    return true;
  }
  // Not bounds-checked; it is only used on the count word at head + 1, which Put has already
  // written.
  void Overwrite(std::size_t at, int word) { store_[at] = static_cast<std::uint16_t>(word); }
  std::size_t Used() const { return used_; }

 private:
  std::array<std::uint16_t, kEmitterStoreWords>& store_;
  std::size_t& used_;
};

// The next emitter position after `cur`: every lamp near the ends, every second between.
int NextEmitter(int cur, int lampCount) {
  // For 20 lamps starting at 0, this gives 0,1,2,3,4,6,8,10,12,14,16,17,18,19: fourteen positions,
  // which matches the emitterCount formula (21 / 2 + 4).
  return (4 <= cur && cur < lampCount - 5) ? cur + 2 : cur + 1;
}

// One axis's emitter lists into the store. False when the store is full; `pastLast` when an
// emitter position would lie beyond the last lamp. `aimsOff` marks the offsets that aim a
// beam at a lamp that is no emitter position.
bool BuildEmitterLists(const ScanAxis& a, StoreWriter& out, std::vector<std::uint32_t>& lists,
                       bool& pastLast, std::vector<bool>& aimsOff) {
  const int n = a.lampCount;
  const int f = a.first;
  const int l = a.last;
  const int t = static_cast<int>(a.offsets.size());
  // Indices outside the list read as offset 0, so the neighbour checks at j - 1 and j + 1 also
  // work for the first and last offsets.
  const auto off = [&](int j) { return j < 0 || j >= t ? 0 : a.offsets[j]; };
  std::vector<bool> emitter(static_cast<std::size_t>(n), false);
  for (int k = 0, lamp = f; k < a.emitterCount && lamp <= l; ++k, lamp = NextEmitter(lamp, n)) {
    emitter[static_cast<std::size_t>(lamp)] = true;
  }
  aimsOff.assign(a.offsets.size(), false);
  int cur = f;
  for (int k = 0; k < a.emitterCount; ++k) {
    // Returns true with pastLast set, so the caller reports a short axis rather than a full store.
    if (cur > l) {
      pastLast = true;
      return true;
    }
    const std::size_t head = out.Used();
    // Each list is laid out as: emitter lamp, a count word that is a placeholder until the
    // Overwrite below, and then the target lamps.
    if (!out.Put(cur) || !out.Put(0)) return false;
    int count = 0;
    int last = 0;
    const auto append = [&](int lamp) {
      if (!out.Put(lamp)) return false;
      last = lamp;
      ++count;
      return true;
    };
    // For an odd emitter lamp, targets of offsets after the middle one move down by one and those
    // before it move up by one, for example cur 7 with offset 4 past the middle gives 10 instead
    // of 11. The middle offset (j == half) is unchanged.
    const bool odd = cur % 2 != 0;
    for (int j = 0; j < t; ++j) {
      int h = cur + off(j);
      if (h < f) {
        // A target below the first lamp is dropped while the next offset also lands at or below F;
        // otherwise it is pinned to F, so a run of such offsets leaves a single beam to F.
        if (cur + off(j + 1) <= f) continue;
        if (odd) {
          if (j > a.half) {
            h -= 1;
          } else if (j < a.half) {
            h += 1;
          }
        }
        if (h < f) h = f;
      } else if (h > l) {
        // The same rule at the far end: of a run of targets beyond L, only the first is kept,
        // pinned to L.
        if (cur + off(j - 1) >= l) continue;
        h = l;
      } else if (odd) {
        if (j > a.half) {
          if (h != l) h -= 1;
        } else if (j < a.half) {
          if (h != f) h += 1;
        }
        // Offsets that run against their side of the list could push a target off the
        // lamps; such a beam would end on a lamp that does not exist.
        h = std::clamp(h, f, l);
      }
      if (count > 0) {
        // Fills in lamps between the previous target and this one: every lamp up to 4 near the
        // start; near the end, lamp n-4 and every lamp after it. For n = 20, last 12 and h = 18,
        // this appends 16 and 17 before 18.
        if (last < 4) {
          while (h - last > 1 && last < 4) {
            if (!append(last + 1)) return false;
          }
        } else if (h > n - 4) {
          if (last < n - 4 && !append(n - 4)) return false;
          while (h - last > 1) {
            if (!append(last + 1)) return false;
          }
        }
        // For emitters near either end, gaps are filled in steps of two. For cur 2, last 6 and h
        // 12, this appends 8 and 10, and then 12 follows.
        if (cur <= 4 || cur >= n - 4) {
          while (h - last > 1 && last + 2 < h) {
            if (!append(last + 2)) return false;
          }
        }
      }
      if (!append(h)) return false;
      // aimsOff is only read when a fan overflows, to name the offsets that likely caused it.
      if (!emitter[static_cast<std::size_t>(h)]) aimsOff[static_cast<std::size_t>(j)] = true;
    }
    // Only the targets are counted in this word, not the two header words.
    out.Overwrite(head + 1, count);
    lists.push_back(static_cast<std::uint32_t>(head));
    cur = NextEmitter(cur, n);
  }
  return true;
}

bool Refuse(const ScanAxis& x, const ScanAxis& y, const std::string& why, std::string* error) {
  if (error != nullptr) *error = "cannot model the layout " + DescribeLayout(x, y) + ": " + why;
  return false;
}

int FrameSize(const ScanAxis& a) {
  // The frame size is truncated toward zero: 100 lamps with borders of 10 and 10 give 99 * 8.5 +
  // 20 = 861.5, which becomes 861.
  return static_cast<int>(static_cast<double>(a.lampCount - 1) * kLampPitchMm + a.borderStart +
                          a.borderEnd);
}

const char* AxisName(int axis) {
  return axis == kScanX ? "X" : "Y";
}

// The offsets marked in `aims`, in list order, as text.
std::string ListOffsets(const ScanAxis& a, const std::vector<bool>& aims) {
  std::string text;
  int named = 0;
  for (std::size_t j = 0; j < a.offsets.size(); ++j) {
    if (!aims[j]) continue;
    // At most six offsets are named; the rest are shown as ", ...".
    if (named == 6) {
      text += ", ...";
      break;
    }
    text += (named > 0 ? ", " : "") + std::to_string(a.offsets[j]);
    ++named;
  }
  return text;
}

}  // namespace

ScanAxis MakeScanAxis(int lampCount, int cutStart, int cutEnd, int borderStart, int borderEnd,
                      std::vector<int> offsets) {
  ScanAxis a;
  a.lampCount = lampCount;
  a.cutStart = cutStart;
  a.cutEnd = cutEnd;
  a.first = cutStart;
  a.last = lampCount - cutEnd - 1;
  // For 100 lamps with no cuts: F 0, L 99, E 101 / 2 + 4 = 54, which is the number of positions
  // NextEmitter visits from 0 to 99.
  a.emitterCount = (lampCount + 1) / 2 + 4 - cutStart - cutEnd;
  a.borderStart = borderStart;
  a.borderEnd = borderEnd;
  // This must be read before offsets is moved from.
  a.half = static_cast<int>(offsets.size()) / 2;
  a.offsets = std::move(offsets);
  return a;
}

ScanAxis XScanAxis(const DeviceInfo& info, std::vector<int> offsets) {
  return MakeScanAxis(info.lampInfoWord48, info.XCutStart, info.XCutEnd, info.XCornerStart,
                      info.XCornerEnd, std::move(offsets));
}

ScanAxis YScanAxis(const DeviceInfo& info, std::vector<int> offsets) {
  return MakeScanAxis(info.lampInfoWord50, info.YCutStart, info.YCutEnd, info.YCornerStart,
                      info.YCornerEnd, std::move(offsets));
}

std::string DescribeLayout(const ScanAxis& x, const ScanAxis& y) {
  char text[160];
  std::snprintf(text, sizeof text,
                "X %d lamps (cut %d/%d, %zu offsets), Y %d lamps (cut %d/%d, %zu offsets)",
                x.lampCount, x.cutStart, x.cutEnd, x.offsets.size(), y.lampCount, y.cutStart,
                y.cutEnd, y.offsets.size());
  return text;
}

bool BeamModel::Build(const ScanAxis& x, const ScanAxis& y, BeamModel& out, std::string* error) {
  out = BeamModel();
  const std::array<const ScanAxis*, 2> axes{&x, &y};
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    const ScanAxis& a = *axes[axis];
    // These checks come before any list building, which indexes per-lamp vectors of size lampCount
    // between first and last.
    if (a.lampCount < 2 || a.first < 0 || a.first > a.last || a.emitterCount <= 0) {
      return Refuse(x, y, std::string(AxisName(axis)) + " has no lamps left after its cuts", error);
    }
    if (FrameSize(a) <= 0) {
      return Refuse(x, y, std::string(AxisName(axis)) + " gives the frame no size", error);
    }
  }

  BeamModel m;
  m.axes_ = {x, y};
  m.xSize_ = FrameSize(x);
  m.ySize_ = FrameSize(y);
  // The writer shares m's store and counter, so the X lists and then the Y lists are packed one
  // after another into the same store.
  StoreWriter writer(m.store_, m.storeUsed_);
  std::array<std::vector<bool>, 2> aimsOff;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    bool pastLast = false;
    if (!BuildEmitterLists(*axes[axis], writer, m.emitters_[axis], pastLast, aimsOff[axis])) {
      char why[96];
      std::snprintf(why, sizeof why,
                    "its emitter lists need more than the %zu words of the list store",
                    kEmitterStoreWords);
      return Refuse(x, y, why, error);
    }
    if (pastLast) {
      return Refuse(x, y, std::string(AxisName(axis)) + " has fewer lamps than emitter positions",
                    error);
    }
  }

  // Emitter position of each lamp number; lamps between positions count as position 0.
  std::array<std::vector<std::uint16_t>, 2> indexOfLamp;
  for (int axis = kScanX; axis <= kScanY; ++axis) {
    indexOfLamp[axis].assign(static_cast<std::size_t>(axes[axis]->lampCount), 0);
    for (int k = 0; k < m.EmitterCount(axis); ++k) {
      indexOfLamp[axis][static_cast<std::size_t>(m.Emitter(axis, k).lamp)] =
          static_cast<std::uint16_t>(k);
    }
  }

  for (int axis = kScanX; axis <= kScanY; ++axis) {
    // Set before the first Y beam is pushed, so it equals the number of X beams.
    if (axis == kScanY) m.firstYBeam_ = static_cast<int>(m.beams_.size());
    const float across = static_cast<float>(axis == kScanX ? m.ySize_ : m.xSize_);
    for (int k = 0; k < m.EmitterCount(axis); ++k) {
      const EmitterList e = m.Emitter(axis, k);
      const float from = m.LampPosition(axis, e.lamp);
      for (const std::uint16_t target : e.targets) {
        const float to = m.LampPosition(axis, target);
        const auto arrival = indexOfLamp[axis][target];
        Beam b;
        // X beams start at the target lamp; Y beams start at the emitter. For example, an X
        // emitter at 85 mm aiming at a target at 102 mm across a Ysize of 500 gives start 102 and
        // slope -17 / 500 = -0.034.
        if (axis == kScanX) {
          b.start = to;
          b.slope = (from - to) / across;
          b.pairFirst = arrival;
          b.pairSecond = static_cast<std::uint16_t>(k);
        } else {
          b.start = from;
          b.slope = (to - from) / across;
          b.pairFirst = static_cast<std::uint16_t>(k);
          b.pairSecond = arrival;
        }
        m.maxSlope_[axis] = std::max(m.maxSlope_[axis], std::fabs(b.slope));
        m.beams_.push_back(b);
      }
    }
  }

  // Fans: the leaving families are the lists themselves; the arriving ones gather the
  // beams by the arrival side of their lamp pair, in beam order.
  const int beamCount = static_cast<int>(m.beams_.size());
  for (int d = 0; d < kFanDirections; ++d) {
    const int axis = FanAxis(d);
    const int fans = m.EmitterCount(axis);
    const int from = axis == kScanX ? 0 : m.firstYBeam_;
    const int to = axis == kScanX ? m.firstYBeam_ : beamCount;
    // pairFirst is the arrival side for X and the emitter side for Y, matching the pair order of
    // each Beam.
    const auto fanOf = [&](const Beam& b) {
      return d == kFanXArriving || d == kFanYLeaving ? b.pairFirst : b.pairSecond;
    };
    std::vector<int> counts(static_cast<std::size_t>(fans), 0);
    // This is a counting pass. Each fan's first index is the running sum of the counts before it,
    // so each fan's beams are contiguous and in beam order.
    for (int b = from; b < to; ++b) ++counts[fanOf(m.beams_[b])];
    m.fans_[d].resize(static_cast<std::size_t>(fans));
    std::uint32_t at = 0;
    for (int k = 0; k < fans; ++k) {
      // LampFan::count is one byte, so the count is checked before anything is written into it.
      if (counts[k] > kMaxFanBeams) {
        char why[112];
        std::snprintf(why, sizeof why, "fan %d of direction %d would hold %d beams, at most %d", k,
                      d, counts[k], kMaxFanBeams);
        // The usual cause, an odd offset in the middle of an axis, is what the user can mend.
        const std::string offsets = ListOffsets(*axes[axis], aimsOff[axis]);
        if (offsets.empty()) return Refuse(x, y, why, error);
        // A single named offset, with no comma, switches the wording to singular, as in "offset 3
        // aims".
        const bool one = offsets.find(',') == std::string::npos;
        return Refuse(x, y,
                      std::string(AxisName(axis)) + " scan offset" + (one ? " " : "s ") + offsets +
                          (one ? " aims" : " aim") +
                          " beams at lamps that are no emitter positions (" + why + ")",
                      error);
      }
      LampFan& fan = m.fans_[d][k];
      fan.position = m.LampPosition(axis, m.Emitter(axis, k).lamp);
      fan.first = at;
      at += static_cast<std::uint32_t>(counts[k]);
    }
    m.fanBeams_[d].resize(at);
    for (int b = from; b < to; ++b) {
      LampFan& fan = m.fans_[d][fanOf(m.beams_[b])];
      // fan.count starts at 0 and serves as the fill cursor; after the loop it equals counts[k].
      m.fanBeams_[d][fan.first + fan.count++] = static_cast<std::uint16_t>(b);
    }
  }

  // The slope spread: around each fan's flattest beam, the mean |slope| of its ten
  // neighbours on either side (clamped to the fan), over every fan that has beams.
  double sum = 0.0;
  int usedFans = 0;
  for (int d = 0; d < kFanDirections; ++d) {
    for (int k = 0; k < m.FanCount(d); ++k) {
      const auto beams = m.FanBeams(d, k);
      if (beams.empty()) continue;
      const int count = static_cast<int>(beams.size());
      const auto slopeAt = [&](int i) { return std::fabs(m.beams_[beams[i]].slope); };
      int flattest = 0;
      for (int i = 1; i < count; ++i) {
        if (slopeAt(i) < slopeAt(flattest)) flattest = i;
      }
      for (int j = 0; j < kSpreadNeighbours; ++j) {
        // Twenty samples are taken per fan, and indices clamp at the fan's ends. For three beams
        // with the flattest at 0, index 0 is read ten times, index 1 once, and index 2 nine times.
        sum += slopeAt(std::max(flattest - j, 0));
        sum += slopeAt(std::min(flattest + 1 + j, count - 1));
      }
      ++usedFans;
    }
  }
  if (usedFans > 0) {
    // The mean is over 2 * 10 samples per fan and is capped at 0.08. It stays 0 when no fan has
    // beams.
    m.slopeSpread_ =
        std::min(kMaxSlopeSpread, static_cast<float>(sum / (2.0 * kSpreadNeighbours * usedFans)));
  }

  out = std::move(m);
  return true;
}

EmitterList BeamModel::Emitter(int axis, int k) const {
  const std::uint32_t head = emitters_[axis][k];
  // The span points into this model's own store_ and is valid only while this object lives.
  return {store_[head], std::span<const std::uint16_t>(&store_[head + 2], store_[head + 1])};
}

std::span<const std::uint16_t> BeamModel::FanBeams(int direction, int k) const {
  const LampFan& fan = fans_[direction][k];
  return std::span<const std::uint16_t>(fanBeams_[direction]).subspan(fan.first, fan.count);
}

AreaRect BeamModel::InnerArea() const {
  // The area between the borders: X 861 with borders of 10 and 10 gives left 10 and right 851.
  return {static_cast<float>(axes_[kScanX].borderStart),
          static_cast<float>(axes_[kScanY].borderStart),
          static_cast<float>(xSize_ - axes_[kScanX].borderEnd),
          static_cast<float>(ySize_ - axes_[kScanY].borderEnd)};
}

AreaRect BeamModel::ShrunkArea() const {
  const AreaRect a = InnerArea();
  return {a.left + kShrinkMm, a.top + kShrinkMm, a.right - kShrinkMm, a.bottom - kShrinkMm};
}

}  // namespace ostrel
