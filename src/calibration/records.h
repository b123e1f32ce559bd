// The frame's calibration records and method as the tool holds them: plain data, shared by the
// calibration pages, the firmware configuration and the command line.
#pragma once

#include <array>
#include <cstdint>

namespace ostrel {

// The frame's calibration method (one byte on the wire); any other value: none known.
enum CalMode : int {
  CAL_MODE_NONE = 0,
  CAL_MODE_TWO_POINT = 1,
  CAL_MODE_NINE_POINT = 2,
};

// Identity text of the frame ("%d-%d" of the lamp totals), NUL-terminated, the rest zero.
using CalDeviceId = std::array<char16_t, 16>;

// Two reference corners. The frame exchanges the values as unsigned 16-bit numbers; the tool
// keeps them as int32 and sends the low 16 bits. 48 bytes, as the calibration file stores it.
struct TwoPointCal {
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;
  std::int32_t y2 = 0;
  CalDeviceId deviceId{};

  bool operator==(const TwoPointCal&) const = default;
};
static_assert(sizeof(TwoPointCal) == 48);

struct CalPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;

  bool operator==(const CalPoint&) const = default;
};

// Nine reference points P0..P8: top-left, top-right, bottom-right, bottom-left, centre, middle
// of the left, top, right and bottom edges (default orientation, no mirror).
struct NinePointCal {
  std::array<CalPoint, 9> points{};
  CalDeviceId deviceId{};

  bool operator==(const NinePointCal&) const = default;
};

}  // namespace ostrel
