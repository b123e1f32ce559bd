// One HID report as the frame speaks it: exactly 64 bytes, byte 0 is 0xFD or 0xFB.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ostrel {

inline constexpr std::size_t kReportSize = 64;
using Report = std::array<std::uint8_t, kReportSize>;

inline constexpr std::uint8_t kAppTarget = 0xFD;
inline constexpr std::uint8_t kLoaderTarget = 0xFB;

}  // namespace ostrel
