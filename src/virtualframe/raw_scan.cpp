/*
 * Plans the beams a frame scans from a profile's lamp counts, edge cuts and offsets, computes the
 * level each beam reads with fingers on the glass, and packs the levels into fixed-size records.
 * AnswerRawScanOutput turns output on or off and stores a newly built plan in RawScanState.
 * NextScannedFrame then uses that plan for each scan, giving level records, outline records for
 * the fingers the frame senses, and an end record, and advances state.scans. That counter numbers
 * the frames by its low byte and feeds the noise, so the same state, profile and fingers always
 * give the same frame.
 */
#include "virtualframe/raw_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "virtualframe/replies.h"

namespace ostrel::vf {

namespace {

constexpr std::uint8_t kStatusNotDone = 0x02;
constexpr std::uint8_t kLevelRecord = 0xAA;
constexpr std::uint8_t kOutlineRecord = 0xDD;
constexpr std::uint8_t kEndRecord = 0xCC;
constexpr std::size_t kOutlineBytes = 260;  // 32 points of two floats, then the point count
constexpr std::size_t kOutlineSlotPoints = 32;
constexpr std::size_t kOutlineTableBytes = kMaxFrameOutlines * kOutlineBytes + 4;

// One axis of the scan. Every lamp near either end is an emitter, every second one between;
// each emitter sends to the lamps its offsets name, moved onto the lamps that exist, and near
// the ends the gaps between neighbouring receivers are filled so that no part of the corner
// goes unscanned.
bool PlanAxis(std::uint8_t axis, int n, int cutStart, int cutEnd,
              const std::vector<std::int8_t>& offsets, std::vector<ScanBeam>& out) {
  // Cutting `cutStart` lamps from the start and `cutEnd` from the end leaves first..last as the
  // usable lamps. Example: n = 20 with no cuts gives 0..19 and (20 + 1) / 2 + 4 = 14 emitters at
  // 0, 1, 2, 3, 4, 6, 8, 10, 12, 14, 16, 17, 18, 19.
  const int first = cutStart;
  const int last = n - cutEnd - 1;
  const int emitters = (n + 1) / 2 + 4 - cutStart - cutEnd;
  const int t = static_cast<int>(offsets.size());
  // Fails on fewer than two lamps, an empty usable range, no emitter positions or no offsets, and
  // MakeScanPlan then returns nullopt.
  if (n < 2 || first > last || emitters <= 0 || t == 0) return false;
  const int half = t / 2;
  // Indices outside the list count as offset 0, so the neighbour checks at j - 1 and j + 1 also
  // work at the list's ends.
  const auto off = [&](int j) {
    return j < 0 || j >= t ? 0 : offsets[static_cast<std::size_t>(j)];
  };
  int cur = first;
  for (int k = 0; k < emitters; ++k) {
    if (cur > last) return false;  // fewer lamps than emitter positions
    int count = 0;
    int previous = 0;
    // Also records the target as `previous` for gap filling. It fails once `out` holds more than
    // kMaxScanBeams beams, and since both axes share `out`, that cap covers x and y together.
    const auto send = [&](int lamp) {
      out.push_back({axis, static_cast<std::uint16_t>(cur), static_cast<std::uint16_t>(lamp)});
      previous = lamp;
      ++count;
      return out.size() <= kMaxScanBeams;
    };
    const bool odd = cur % 2 != 0;
    for (int j = 0; j < t; ++j) {
      int h = cur + off(j);
      // Of the targets before `first`, only the last one is kept: it is skipped when the next
      // offset also lands at or before `first`, and is otherwise moved onto `first`.
      if (h < first) {
        if (cur + off(j + 1) <= first) continue;
        if (odd && j > half) h -= 1;
        if (odd && j < half) h += 1;
        h = std::max(h, first);
      } else if (h > last) {
        if (cur + off(j - 1) >= last) continue;
        h = last;
      } else if (odd) {
        if (j > half && h != last) h -= 1;
        if (j < half && h != first) h += 1;
        h = std::clamp(h, first, last);
      }
      if (count > 0) {
        // Near the start, receivers are filled in one at a time until lamp 4. Near the far end, n
        // - 4 is added first if skipped, then every lamp up to the target.
        if (previous < 4) {
          while (h - previous > 1 && previous < 4) {
            if (!send(previous + 1)) return false;
          }
        } else if (h > n - 4) {
          if (previous < n - 4 && !send(n - 4)) return false;
          while (h - previous > 1) {
            if (!send(previous + 1)) return false;
          }
        }
        // For emitters within 4 lamps of either end, any gap left is filled with every second
        // lamp.
        if (cur <= 4 || cur >= n - 4) {
          while (h - previous > 1 && previous + 2 < h) {
            if (!send(previous + 2)) return false;
          }
        }
      }
      if (!send(h)) return false;
    }
    // The step is 1 near the ends and 2 between them. With n = 20, cur goes 3 → 4 → 6 and 14 → 16
    // → 17.
    cur = (4 <= cur && cur < n - 5) ? cur + 2 : cur + 1;
  }
  return true;
}

// Clamping t to 0..1 measures points past either end to that end. A segment of zero length
// measures to `from`.
double DistanceToSegment(GlassPoint p, const BeamLine& line) {
  const double dx = line.to.x - line.from.x;
  const double dy = line.to.y - line.from.y;
  const double length2 = dx * dx + dy * dy;
  double t = 0.0;
  if (length2 > 0.0) {
    t = std::clamp(((p.x - line.from.x) * dx + (p.y - line.from.y) * dy) / length2, 0.0, 1.0);
  }
  return std::hypot(p.x - (line.from.x + t * dx), p.y - (line.from.y + t * dy));
}

// The light a finger lets through to a beam passing `d` from its centre: none well inside
// the rim, all well outside it, a smooth step across the soft edge.
double Transmission(double d, double radius) {
  // u runs from 0 at d = radius - kSoftEdgeMm/2 to 1 at d = radius + kSoftEdgeMm/2. At d = radius,
  // u = 0.5 and the smooth step lets through 0.5.
  const double u = std::clamp((d - (radius - kSoftEdgeMm / 2)) / kSoftEdgeMm, 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

bool DeadLamp(const LampConditions& lamps, std::uint8_t axis, std::uint8_t side, int lamp) {
  // Only a fault with level 0 kills a lamp. BeamLevels passes side 0 for the emitter and side 1
  // for the receiver.
  return std::any_of(lamps.faults.begin(), lamps.faults.end(), [&](const LampFault& f) {
    return f.axis == axis && f.side == side && f.level == 0 && lamp >= f.firstLamp &&
           lamp <= f.lastLamp;
  });
}

// A number in [-amplitude, amplitude] that depends only on its inputs.
int Noise(std::uint32_t seed, std::uint32_t scan, std::size_t beam, std::uint8_t amplitude) {
  if (amplitude == 0) return 0;
  // Mixes seed, scan and beam with multiply and xor-shift rounds. The modulo then maps the result
  // into the span, so amplitude 3 gives span 7 and values -3..3.
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 32 | scan) * 0x9E3779B97F4A7C15ull ^
                    (static_cast<std::uint64_t>(beam) + 1) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const std::uint64_t span = 2u * amplitude + 1u;
  return static_cast<int>(z % span) - amplitude;
}

void PutLe16(Report& r, std::size_t at, std::uint16_t v) {
  // Low byte first.
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutFloat(std::uint8_t* p, float v) {
  std::uint32_t bits = 0;
  // memcpy takes the float's bit pattern without breaking aliasing rules, and it is then written
  // low byte first.
  std::memcpy(&bits, &v, sizeof bits);
  PutLe32(p, bits);
}

// 60 bytes of `table` from `offset` (zeros past its end) as one record of `kind`.
template <typename Table>
Report Chunk(std::uint8_t kind, std::uint8_t frame, std::size_t offset, const Table& table) {
  // Layout: byte 0 is the kind, byte 1 the frame, bytes 2–3 the offset as little-endian. Example:
  // 130 levels give records at offsets 0, 60 and 120, the last carrying 10 bytes.
  Report r{};
  r[0] = kind;
  r[1] = frame;
  PutLe16(r, 2, static_cast<std::uint16_t>(offset));
  const std::size_t n =
      offset < table.size() ? std::min(kLevelsPerRecord, table.size() - offset) : 0;
  std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(offset), n, r.begin() + 4);
  return r;
}

}  // namespace

std::optional<ScanPlan> MakeScanPlan(const FrameProfile& p) {
  ScanPlan plan;
  // X beams come first and `firstY` marks where y beams start. Either axis failing fails the whole
  // plan.
  if (!PlanAxis(0, p.xLampCount, p.edge.xCutStart, p.edge.xCutEnd, p.xScanOffsets, plan.beams)) {
    return std::nullopt;
  }
  plan.firstY = plan.beams.size();
  if (!PlanAxis(1, p.yLampCount, p.edge.yCutStart, p.edge.yCutEnd, p.yScanOffsets, plan.beams)) {
    return std::nullopt;
  }
  return plan;
}

Report AnswerRawScanOutput(RawScanState& state, const FrameProfile& profile, const Report& q) {
  const Report r = Reply(q, kStatusNotDone);
  const std::uint8_t kind = q[5];
  // Kinds above kScanOutputPit, or a plan that cannot be built, leave the state unchanged and get
  // the not-done status.
  if (kind > kScanOutputPit) return r;
  if (kind == kScanOutputOff) {
    state.kind = kScanOutputOff;
  } else {
    std::optional<ScanPlan> plan = MakeScanPlan(profile);
    if (!plan) return r;
    // The scan count restarts only when output was off, so switching between on kinds keeps frame
    // numbering and noise going.
    if (!state.On()) state.scans = 0;
    state.plan = std::move(*plan);
    state.kind = kind;
  }
  return Done(q);
}

BeamLine LineOf(const ScanBeam& beam, const FrameGeometry& g) {
  if (beam.axis == 0) {
    // X beams run from the emitter at y = Height down to the receiver at y = 0; y beams run from x
    // = 0 to x = Width.
    return {{g.LampX(beam.emitter), g.Height()}, {g.LampX(beam.receiver), 0.0}};
  }
  return {{0.0, g.LampY(beam.emitter)}, {g.Width(), g.LampY(beam.receiver)}};
}

double LightPast(const BeamLine& line, std::span<const Finger> fingers) {
  // The light is the product of each finger's transmission, and it stops early once it reaches
  // zero. With no fingers it stays 1.
  double light = 1.0;
  for (const Finger& f : fingers) {
    if (light == 0.0) break;
    light *= Transmission(DistanceToSegment(f.centre, line), f.diameterMm / 2.0);
  }
  return light;
}

std::vector<std::uint8_t> BeamLevels(const ScanPlan& plan, const FrameGeometry& geometry,
                                     const LampConditions& lamps, std::span<const Finger> fingers,
                                     RawScanKind kind, std::uint8_t noise, std::uint32_t seed,
                                     std::uint32_t scan) {
  std::vector<std::uint8_t> levels(plan.beams.size());
  for (std::size_t b = 0; b < plan.beams.size(); ++b) {
    const ScanBeam& beam = plan.beams[b];
    const bool covered = beam.axis == 0 ? lamps.xBlocked : lamps.yBlocked;
    // A blocked axis, or a dead emitter or receiver, darkens the beam whatever the fingers do.
    double light = covered || DeadLamp(lamps, beam.axis, 0, beam.emitter) ||
                           DeadLamp(lamps, beam.axis, 1, beam.receiver)
                       ? 0.0
                       : 1.0;
    if (light > 0.0) light = LightPast(LineOf(beam, geometry), fingers);
    if (kind == kScanOutputPit) {
      // The pit kind has only two levels, cut at half the light, and no noise.
      levels[b] = light < 0.5 ? 0 : kLitLevel;
      continue;
    }
    // Otherwise light 0 gives kDarkLevel and light 1 gives kLitLevel, linear between. Noise is
    // added and the sum clamped to 0..255.
    const double level = kDarkLevel + (kLitLevel - kDarkLevel) * light;
    const long v = std::lround(level) + Noise(seed, scan, b, noise);
    levels[b] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
  }
  return levels;
}

ScannedFrame NextScannedFrame(RawScanState& state, const FrameProfile& profile,
                              std::span<const Finger> fingers) {
  const FrameGeometry geometry = FrameGeometry::Of(profile);
  // Only the low byte is sent, so frame numbers wrap after 256 scans.
  const auto frame = static_cast<std::uint8_t>(state.scans & 0xFF);
  ScannedFrame out;

  const std::vector<std::uint8_t> levels =
      BeamLevels(state.plan, geometry, profile.lamps, fingers, static_cast<RawScanKind>(state.kind),
                 profile.rawScanNoise, profile.rawScanSeed, state.scans);
  for (std::size_t at = 0; at < levels.size(); at += kLevelsPerRecord) {
    out.levels.push_back(Chunk(kLevelRecord, frame, at, levels));
  }

  // The frame's own outline of each finger it senses: a polygon around the disc, in
  // millimetres of the glass.
  std::array<std::uint8_t, kOutlineTableBytes> table{};
  std::uint32_t outlines = 0;
  for (const Finger& f : fingers) {
    // Fingers the geometry does not sense are skipped, and at most kMaxFrameOutlines are written.
    if (outlines == kMaxFrameOutlines) break;
    if (!geometry.Senses(f.centre)) continue;
    // Each slot holds 32 points of 8 bytes with the count at byte 256. Only kFrameOutlinePoints
    // are written, and the rest stay zero.
    std::uint8_t* slot = table.data() + kOutlineBytes * outlines;
    const double r = f.diameterMm / 2.0;
    for (int i = 0; i < kFrameOutlinePoints; ++i) {
      const double a = 2.0 * std::numbers::pi * i / kFrameOutlinePoints;
      PutFloat(slot + 8 * i, static_cast<float>(f.centre.x + r * std::cos(a)));
      PutFloat(slot + 8 * i + 4, static_cast<float>(f.centre.y + r * std::sin(a)));
    }
    PutLe32(slot + 8 * kOutlineSlotPoints, kFrameOutlinePoints);
    ++outlines;
  }
  const std::size_t countAt = kMaxFrameOutlines * kOutlineBytes;
  PutLe32(table.data() + countAt, outlines);
  // Only the outlines in use, then the count.
  std::size_t at = 0;
  // Records cover only the slots in use. With no outlines this loop sends nothing.
  for (; at < kOutlineBytes * outlines; at += kLevelsPerRecord) {
    out.outlines.push_back(Chunk(kOutlineRecord, frame, at, table));
  }
  // The count is sent on its own record at `countAt` unless the slot records already passed it.
  // With zero outlines it is the only outline record.
  if (at <= countAt) out.outlines.push_back(Chunk(kOutlineRecord, frame, countAt, table));

  out.end[0] = kEndRecord;
  out.end[1] = frame;
  // Advanced last, so this frame used the old count and the next gets a new number and new noise.
  ++state.scans;
  return out;
}

}  // namespace ostrel::vf
