/*
 * Answers the frame's hotkey commands against the live and stored tables in HotkeyState, and on
 * each beat turns the fingers into hotkey event or position reports. HotkeyPosition converts
 * points into hotkey units, and the release decides between quarter millimetres and 1/32 lamp plus
 * one lamp. GlassAt runs that conversion backwards for ZoneTouchPoint. HotkeyState::Boot resets
 * the state that HotkeyTouchBeat carries from beat to beat.
 */
#include "virtualframe/hotkey_zones.h"

#include <algorithm>
#include <cmath>

#include "virtualframe/replies.h"
#include "virtualframe/unsolicited.h"

namespace ostrel::vf {

namespace {

constexpr std::uint8_t kHotkeyReport = 0x02;
constexpr int kLampUnits = 32;
constexpr double kQuarterMm = 4.0;

constexpr std::uint8_t kWriteZone = 0x00;
constexpr std::uint8_t kReadZone = 0x01;
constexpr std::uint8_t kStoreTable = 0x03;
constexpr std::uint8_t kPositionReports = 0x04;
constexpr std::uint8_t kSetLock = 0x06;
constexpr std::uint8_t kReadLock = 0x07;
constexpr std::uint8_t kWriteKeys = 0x09;

// StoreZoneTable: 1 keeps the table in flash; 0 announces a table being placed anew.
constexpr std::uint8_t kStoreAfterWrites = 0x01;
constexpr std::uint8_t kStoreBeforePlacing = 0x00;

Report Refused(const Report& q) {
  return Reply(q, q[2]);
}

void PutLe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t Le16(const Report& r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}

std::uint16_t Unit16(double v) {
  // Rounds to the nearest unit and clamps, so positions before lamp 0 or beyond 65535 units stop
  // at the ends.
  return static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, 65535L));
}

bool QuarterMillimetres(std::uint16_t release) {
  return release >= kQuarterMillimetreRelease;
}

// Lamp positions from lamp 0, x from the left and y from the bottom lamp.
double LampX(const FrameGeometry& g, double x) {
  return (x - g.bx1) / kLampPitchMm;
}
double LampYUp(const FrameGeometry& g, double y) {
  // The glass point at lamp 0 of Y gives yLamps − 1, and the one at the last lamp gives 0.
  return (g.yLamps - 1) - (y - g.by1) / kLampPitchMm;
}

// What the position reports carry: the hotkey units, less the lamp the host adds back in its
// conversion of older releases ((v >> 5) + 1).
Report PositionReport(std::uint8_t kind, std::uint16_t release, HotkeyPoint h) {
  if (QuarterMillimetres(release)) return HotkeyPositionReport(kind, h.x, h.y);
  const auto less = [](std::uint16_t v) {
    // Older releases get the units less one lamp, never below 0: 96 goes out as 64, and 20 as 0.
    return static_cast<std::uint16_t>(std::max(v - kLampUnits, 0));
  };
  return HotkeyPositionReport(kind, less(h.x), less(h.y));
}

// The hotkey report's point: 1/32 lamp from lamp 0, which the host turns into lamp numbers,
// except on the release that sends the lamp numbers itself.
Report EventReport(int zone, const HotkeyZoneEntry& entry, const FrameGeometry& g,
                   std::uint16_t release, GlassPoint p) {
  std::uint16_t x = Unit16(LampX(g, p.x) * kLampUnits);
  std::uint16_t y = Unit16(LampYUp(g, p.y) * kLampUnits);
  if (release == kLampNumberEventRelease) {
    // For example, 64 units (lamp 2) go out as (64 >> 5) + 1 = 3.
    x = static_cast<std::uint16_t>((x >> 5) + 1);
    y = static_cast<std::uint16_t>((y >> 5) + 1);
  }
  return HotkeyEventReport(static_cast<std::uint8_t>(zone), x, y, entry.keys);
}

struct Span {
  double low = 0;
  double high = 0;
};

Span Between(double a, double b) {
  return {std::min(a, b), std::max(a, b)};
}

// The hotkey position's glass point (the inverse of HotkeyPosition, before its rounding).
GlassPoint GlassAt(const FrameGeometry& g, std::uint16_t release, double hx, double hy) {
  // Quarter-millimetre units divide by 4 and flip y against the frame height. Older units drop the
  // one-lamp offset first, so hx = 96 is lamp 2, at bx1 + 17 mm.
  if (QuarterMillimetres(release)) return {hx / kQuarterMm, g.Height() - hy / kQuarterMm};
  const double lx = (hx - kLampUnits) / kLampUnits;
  const double ly = (g.yLamps - 1) - (hy - kLampUnits) / kLampUnits;
  return {g.bx1 + lx * kLampPitchMm, g.by1 + ly * kLampPitchMm};
}

}  // namespace

HotkeyPoint HotkeyPosition(const FrameGeometry& g, std::uint16_t release, GlassPoint p) {
  if (QuarterMillimetres(release)) {
    // Quarter millimetres from the left and from the bottom of the outline. On a frame 500 mm
    // tall, (100, 400) becomes (400, 400).
    return {Unit16(p.x * kQuarterMm), Unit16((g.Height() - p.y) * kQuarterMm)};
  }
  // Older releases count 1/32 lamp from lamp 0 plus one lamp, so x = bx1 + 17 mm (lamp 2) gives
  // 96.
  return {Unit16(LampX(g, p.x) * kLampUnits + kLampUnits),
          Unit16(LampYUp(g, p.y) * kLampUnits + kLampUnits)};
}

std::optional<int> ZoneAt(const HotkeyTable& table, HotkeyPoint p) {
  // Zones are tried in index order, so where enabled zones overlap, the lowest index wins. Edges
  // count as inside.
  for (std::size_t n = 0; n < table.zones.size(); ++n) {
    const HotkeyZoneEntry& z = table.zones[n];
    if (z.enable == 0) continue;
    const Span x = Between(z.topLeftX, z.bottomRightX);
    const Span y = Between(z.topLeftY, z.bottomRightY);
    if (p.x >= x.low && p.x <= x.high && p.y >= y.low && p.y <= y.high) {
      return static_cast<int>(n);
    }
  }
  return std::nullopt;
}

std::optional<GlassPoint> ZoneTouchPoint(const HotkeyTable& table, int zone, const FrameGeometry& g,
                                         std::uint16_t release) {
  if (zone < 0 || zone >= static_cast<int>(table.zones.size())) return std::nullopt;
  const HotkeyZoneEntry& z = table.zones[static_cast<std::size_t>(zone)];
  if (z.enable == 0) return std::nullopt;
  const int xFirst = g.xCutStart;
  const int xLast = g.xLamps - g.xCutEnd - 1;
  const int yFirst = g.yCutStart;
  const int yLast = g.yLamps - g.yCutEnd - 1;
  // With fewer than two uncut lamps on an axis, nothing is sensed.
  if (xLast <= xFirst || yLast <= yFirst) return std::nullopt;
  const HotkeyPoint a = HotkeyPosition(g, release, {g.LampX(xFirst), g.LampY(yFirst)});
  const HotkeyPoint b = HotkeyPosition(g, release, {g.LampX(xLast), g.LampY(yLast)});
  const Span sensedX = Between(a.x, b.x);
  const Span sensedY = Between(a.y, b.y);
  const Span zoneX = Between(z.topLeftX, z.bottomRightX);
  const Span zoneY = Between(z.topLeftY, z.bottomRightY);
  // The zone rectangle is cut to the span of the uncut lamps in hotkey units, and GlassAt carries
  // its middle back to glass. An empty overlap gives nullopt.
  const Span x{std::max(sensedX.low, zoneX.low), std::min(sensedX.high, zoneX.high)};
  const Span y{std::max(sensedY.low, zoneY.low), std::min(sensedY.high, zoneY.high)};
  if (x.low > x.high || y.low > y.high) return std::nullopt;
  return GlassAt(g, release, (x.low + x.high) / 2, (y.low + y.high) / 2);
}

void HotkeyState::Boot() {
  // Forgetting every touch makes the next beat treat each finger as newly down.
  live = stored;
  positionReporting = false;
  zoneCalibrationMode = false;
  touches.clear();
}

std::optional<Report> AnswerHotkeyCommand(HotkeyState& s, const Report& q) {
  // q[2] picks the subcommand, and any unknown one is refused.
  switch (q[2]) {
    case kWriteZone: {
      // The lock keeps the rectangles as they are; the keys stay free to change.
      if (q[6] >= kHotkeyZoneCount || s.live.lock != 0) return Refused(q);
      // Zone writes take the index from q[6], while reads and key writes take it from q[5]. A
      // write leaves the zone's keys as they were.
      HotkeyZoneEntry& z = s.live.zones[q[6]];
      z.enable = q[7];
      z.topLeftX = Le16(q, 8);
      z.topLeftY = Le16(q, 10);
      z.bottomRightX = Le16(q, 12);
      z.bottomRightY = Le16(q, 14);
      return Done(q);
    }
    case kReadZone: {
      if (q[5] >= kHotkeyZoneCount) return Refused(q);
      const HotkeyZoneEntry& z = s.live.zones[q[5]];
      Report r = Done(q);
      r[5] = q[5];
      r[7] = z.enable;
      PutLe16(r, 8, z.topLeftX);
      PutLe16(r, 10, z.topLeftY);
      PutLe16(r, 12, z.bottomRightX);
      PutLe16(r, 14, z.bottomRightY);
      for (std::size_t k = 0; k < z.keys.size(); ++k) {
        r[16 + 2 * k] = z.keys[k].index;
        r[17 + 2 * k] = z.keys[k].code;
      }
      return r;
    }
    case kStoreTable:
      if (q[5] == kStoreAfterWrites) {
        // Only the zones are copied; the lock reaches the stored table through kSetLock alone.
        s.stored.zones = s.live.zones;
      } else if (q[5] != kStoreBeforePlacing) {
        return Refused(q);
      }
      return Done(q);
    case kPositionReports:
      if (q[5] > 1) return Refused(q);
      s.positionReporting = q[5] == 1;
      return Done(q);
    case kSetLock:
      if (q[5] > 1) return Refused(q);
      // The lock is kept in flash at once: it holds across restarts without a store.
      s.live.lock = s.stored.lock = q[5];
      return Done(q);
    case kReadLock: {
      Report r = Done(q);
      r[5] = s.live.lock;
      return r;
    }
    case kWriteKeys: {
      if (q[5] >= kHotkeyZoneCount) return Refused(q);
      HotkeyKeys& keys = s.live.zones[q[5]].keys;
      for (std::size_t k = 0; k < keys.size(); ++k) {
        keys[k] = {q[7 + 2 * k], q[8 + 2 * k]};
      }
      return Done(q);
    }
    case kHotkeyReport:
      // Subcommand 0x02 gets no answer at all, unlike an unknown one, which is refused.
      return std::nullopt;
    default:
      return Refused(q);
  }
}

HotkeyBeat HotkeyTouchBeat(HotkeyState& s, const std::vector<Finger>& fingers,
                           const FrameGeometry& g, std::uint16_t release) {
  HotkeyBeat beat;
  std::vector<HotkeyState::Touch> now;
  for (const Finger& f : fingers) {
    // A finger whose centre is outside the sensed area is left out of touches. It therefore counts
    // as lifted and is treated as new if it comes back.
    if (!g.Senses(f.centre)) continue;
    HotkeyState::Touch t{f.id, HotkeyPosition(g, release, f.centre), false};
    const auto before = std::find_if(s.touches.begin(), s.touches.end(),
                                     [&](const HotkeyState::Touch& o) { return o.id == f.id; });
    if (before != s.touches.end()) {
      t.hotkey = before->hotkey;  // a touch fires once, where it came down
    } else if (s.positionReporting) {
      beat.reports.push_back(PositionReport(kPositionLanded, release, t.at));
    } else if (const std::optional<int> zone = ZoneAt(s.live, t.at)) {
      beat.reports.push_back(
          EventReport(*zone, s.live.zones[static_cast<std::size_t>(*zone)], g, release, f.centre));
      t.hotkey = true;
    }
    // heldBack lists the ids of touches that fired a hotkey, on every beat for as long as they
    // stay down.
    if (t.hotkey) beat.heldBack.push_back(f.id);
    now.push_back(t);
  }
  for (const HotkeyState::Touch& t : s.touches) {
    const bool stays = std::any_of(now.begin(), now.end(),
                                   [&](const HotkeyState::Touch& o) { return o.id == t.id; });
    // Lifts are reported only in position mode, at the position the previous beat recorded.
    if (!stays && s.positionReporting) {
      beat.reports.push_back(PositionReport(kPositionLifted, release, t.at));
    }
  }
  s.touches = std::move(now);
  return beat;
}

}  // namespace ostrel::vf
