#include "link/report_match.h"

#include <algorithm>

namespace ostrel {
namespace {

std::uint32_t Le16(const Report& r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at] | (r[at + 1] << 8));
}

// Frames report positions in 1/32 units, except where the release says otherwise.
std::uint32_t Scale(std::uint32_t v) {
  return (v >> 5) + 1;
}

std::uint32_t Pack(std::uint32_t x, std::uint32_t y) {
  return (x & 0xFFFF) | ((y & 0xFFFF) << 16);
}

// Replies that carry bytes of their request: a done reply must carry the same ones, or it
// answers another request of the same kind (another block, zone or method).
struct EchoRule {
  std::uint8_t group;
  std::uint8_t sub;
  std::size_t from;  // the same bytes in request and reply
  std::size_t count;
};

constexpr EchoRule kEchoes[] = {
    {0xA5, 0x01, 5, 3},  // lamp block: channel and first lamp
    {0xAB, 0x01, 5, 1},  // hotkey zone: its number
    {0xA1, 0x03, 3, 1},  // calibration record: its method
};

bool EchoDiffers(const Report& q, const Report& r) {
  if (q[0] != kAppTarget || r[1] != q[1] || r[2] != q[2] + 0x80) return false;
  for (const EchoRule& e : kEchoes) {
    if (q[1] != e.group || q[2] != e.sub) continue;
    return !std::equal(q.begin() + e.from, q.begin() + e.from + e.count, r.begin() + e.from);
  }
  return false;
}

}  // namespace

ReportKind ClassifyReport(const Report& r) {
  if (r[0] != kAppTarget && r[0] != kLoaderTarget) return ReportKind::kRaw;
  if (r[1] == 0xAC && r[2] == 0x00) return ReportKind::kPenBox;
  if (r[1] == 0xAB && r[2] == 0x02) {
    if (r[4] == 0) return ReportKind::kHotkeyEvent;
    if (r[4] == 1) return ReportKind::kHotkeyPosition;
    return ReportKind::kHotkeyOther;
  }
  if (r[1] == 0xA6 && r[2] == 0x00) return ReportKind::kSignalStatus;
  return ReportKind::kCandidateReply;
}

bool ReplyMatches(const Report& q, const Report& r) {
  // A done reply that names another block, zone or method than the request is another
  // request's, whatever its group and status say. Replies that echo nothing keep the rules.
  if (EchoDiffers(q, r)) return false;
  // q[2] + 0x80 is computed in int: a sub-command of 0x80 or more can never match that way.
  if (r[1] == q[1] && (r[2] == q[2] + 0x80 || r[2] == 0x02 || r[2] == q[2])) return true;
  if (r[5] == q[1] && r[6] == q[2]) return true;
  return q[2] == 0xFF && r[1] == 0xFF;
}

PenBoxArgs DecodePenBox(const Report& r) {
  PenBoxArgs a{};
  for (int i = 0; i < 6; ++i) a.slots[i] = r[5 + static_cast<std::size_t>(i)] + 1;
  return a;
}

HotkeyEventArgs DecodeHotkeyEvent(const Report& r, std::uint16_t releaseNumber) {
  HotkeyEventArgs a;
  a.byte5 = r[5];
  a.zone = r[6];
  std::uint32_t x = Le16(r, 16), y = Le16(r, 18);
  if (releaseNumber != 0x1910) {
    x = Scale(x);
    y = Scale(y);
  }
  a.point = Pack(x, y);
  for (std::size_t k = 0; k < 4; ++k) {
    a.combo.keys[k].index = r[20 + 2 * k];
    a.combo.keys[k].code = r[21 + 2 * k];
  }
  return a;
}

HotkeyPositionArgs DecodeHotkeyPosition(const Report& r, std::uint16_t releaseNumber) {
  HotkeyPositionArgs a;
  a.kind = r[5];
  std::uint32_t x = Le16(r, 6), y = Le16(r, 8);
  if (releaseNumber < 0x4400) {
    x = Scale(x);
    y = Scale(y);
  }
  a.point = Pack(x, y);
  return a;
}

SignalStatusArgs DecodeSignalStatus(const Report& r) {
  return {{r[4], r[5], r[6], r[7] * 256 + r[8], r[9] * 256 + r[10]}};
}

}  // namespace ostrel
