// Scan-block requests and whole-axis reads against a connected virtual frame, for the tests of
// its lamp signals.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "frame_rig.h"
#include "virtualframe/lamp_signals.h"

namespace ostrel::vf {

// Found by argument lookup, so failures show the five values.
inline void PrintTo(const FrameVerdict& v, std::ostream* os) {
  *os << "{code " << int(v.code) << ", axis " << int(v.axis) << ", side " << int(v.side)
      << ", lamps " << v.firstLamp << ".." << v.lastLamp << "}";
}

}  // namespace ostrel::vf

namespace ostrel::vf::testing {

// The scan modes as the tool sends them: channel offset and scan code.
struct ScanModeRow {
  const char* name;
  int offset;
  int code;
  int slant;  // receiver lamp minus sender lamp
};
inline void PrintTo(const ScanModeRow& m, std::ostream* os) {
  *os << m.name;
}
inline constexpr ScanModeRow kScanModes[] = {
    {"Forward2", 0, 5, 2}, {"Middle", 2, 3, 0},   {"Behind2", 4, 1, -2},
    {"Forward1", 0, 4, 1}, {"Behind1", 4, 2, -1},
};
inline constexpr ScanModeRow kMiddle = kScanModes[1];

enum Kind { kValue = 0, kStandard = 1, kPower = 2 };

inline int Channel(int axis, int kind, const ScanModeRow& mode) {
  return axis + 6 * kind + mode.offset;
}

inline Report ScanRequest(int channel, int first, int count, int code) {
  Report q = Req({0xFD, 0xA5, 0x01});
  q[5] = static_cast<std::uint8_t>(channel);
  q[6] = static_cast<std::uint8_t>(first & 0xFF);
  q[7] = static_cast<std::uint8_t>(first >> 8);
  q[8] = static_cast<std::uint8_t>(count & 0xFF);
  q[9] = static_cast<std::uint8_t>(count >> 8);
  q[10] = static_cast<std::uint8_t>(code);
  return q;
}

inline Report Ask(HandleReader& reader, const Report& q) {
  auto r = FrameRig::Exchange(reader, q);
  EXPECT_TRUE(r) << "no reply to " << std::hex << int(q[1]) << "/" << int(q[2]);
  return r.value_or(Report{});
}

// The values of one block reply (byte 8 counts them, from byte 9 on).
inline std::vector<int> BlockValues(const Report& r) {
  std::vector<int> v;
  for (int i = 0; i < r[8] && 9 + i < 64; ++i) v.push_back(r[static_cast<std::size_t>(9 + i)]);
  return v;
}

// A whole axis in blocks of 55; every block must come back done.
inline std::vector<int> ReadAxis(HandleReader& reader, int axis, int kind, const ScanModeRow& mode,
                                 int beams) {
  std::vector<int> out;
  for (int first = 0; first < beams; first += 55) {
    const int n = std::min(55, beams - first);
    Report r = Ask(reader, ScanRequest(Channel(axis, kind, mode), first, n, mode.code));
    EXPECT_EQ(r[2], 0x81) << "block at " << first;
    std::vector<int> v = BlockValues(r);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

inline int Be16(const Report& r, std::size_t at) {
  return r[at] << 8 | r[at + 1];
}

}  // namespace ostrel::vf::testing
