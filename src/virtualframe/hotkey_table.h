// The hotkey table a frame keeps in its flash: 50 zones, each a rectangle in the frame's hotkey
// units with the four keys it sends, and the lock that keeps the rectangles from being
// rewritten. Plain records, shared by the profiles and the frame's hotkey answers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "virtualframe/unsolicited.h"

namespace ostrel::vf {

inline constexpr std::size_t kHotkeyZoneCount = 50;

struct HotkeyZoneEntry {
  std::uint8_t enable = 0;  // not 0: the zone fires
  // Two opposite corners, in either order.
  std::uint16_t topLeftX = 0;
  std::uint16_t topLeftY = 0;
  std::uint16_t bottomRightX = 0;
  std::uint16_t bottomRightY = 0;
  HotkeyKeys keys{};

  bool operator==(const HotkeyZoneEntry&) const = default;
};

struct HotkeyTable {
  std::array<HotkeyZoneEntry, kHotkeyZoneCount> zones{};
  std::uint8_t lock = 0;  // 1: zone writes are refused

  bool operator==(const HotkeyTable&) const = default;
};

}  // namespace ostrel::vf
