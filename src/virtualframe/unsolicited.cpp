/*
 * Builds the unasked reports as fixed byte layouts. Head writes the application target and the
 * group and sub bytes, and each report then places its fields at fixed offsets: points
 * little-endian, lamp numbers big-endian.
 */
#include "virtualframe/unsolicited.h"

#include <algorithm>

namespace ostrel::vf {

namespace {

Report Head(std::uint8_t group, std::uint8_t sub) {
  Report r{};
  r[0] = kAppTarget;
  r[1] = group;
  r[2] = sub;
  return r;
}

void PutLe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutBe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v >> 8);
  r[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

// The six slot states are copied unchanged into bytes 5..10.
Report PenBoxReport(const std::array<std::uint8_t, 6>& slots) {
  Report r = Head(0xAC, 0x00);
  std::copy(slots.begin(), slots.end(), r.begin() + 5);
  return r;
}

Report HotkeyEventReport(std::uint8_t zone, std::uint16_t x, std::uint16_t y,
                         const HotkeyKeys& keys) {
  Report r = Head(0xAB, 0x02);
  r[4] = 0;
  r[6] = zone;
  PutLe16(r, 16, x);
  PutLe16(r, 18, y);
  // Key i fills bytes 20 + 2i and 21 + 2i, so the fourth key ends at byte 27.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    r[20 + 2 * i] = keys[i].index;
    r[21 + 2 * i] = keys[i].code;
  }
  return r;
}

Report HotkeyPositionReport(std::uint8_t kind, std::uint16_t x, std::uint16_t y) {
  Report r = Head(0xAB, 0x02);
  r[4] = 1;
  r[5] = kind;
  PutLe16(r, 6, x);
  PutLe16(r, 8, y);
  return r;
}

Report VerdictReport(std::uint8_t code, std::uint8_t axis, std::uint8_t side,
                     std::uint16_t firstLamp, std::uint16_t lastLamp) {
  Report r = Head(0xA6, 0x00);
  r[4] = code;
  r[5] = axis;
  r[6] = side;
  // Big-endian: lamp 0x0102 goes out as 0x01, then 0x02.
  PutBe16(r, 7, firstLamp);
  PutBe16(r, 9, lastLamp);
  return r;
}

}  // namespace ostrel::vf
