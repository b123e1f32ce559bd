// The frame's hotkey zones: one zone's rectangle and the whole table a page edits.
#pragma once

#include <array>
#include <cstdint>

#include "link/key_combo.h"

namespace ostrel {

// The frame holds exactly this many zones, numbered from 0.
inline constexpr int kZoneCount = 50;

// One zone's rectangle in the frame's touch units. The corners are kept as computed; they are
// never sorted, so TopLeftY may be larger than BottomRightY.
struct HotKeyZone {
  std::uint8_t enable = 0;  // 1 = active
  std::uint16_t TopLeftX = 0;
  std::uint16_t TopLeftY = 0;
  std::uint16_t BottomRightX = 0;
  std::uint16_t BottomRightY = 0;

  bool operator==(const HotKeyZone&) const = default;
};

using ZoneArray = std::array<HotKeyZone, kZoneCount>;
using ComboArray = std::array<KeyCombo, kZoneCount>;

}  // namespace ostrel
