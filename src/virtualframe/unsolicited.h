// Reports the frame sends unasked: pen-box state, hotkey fired, hotkey position, verdict.
#pragma once

#include <array>
#include <cstdint>

#include "transport/report.h"

namespace ostrel::vf {

struct HotkeyKey {
  std::uint8_t index = 0;  // 0: no key
  std::uint8_t code = 0;

  bool operator==(const HotkeyKey&) const = default;
};
using HotkeyKeys = std::array<HotkeyKey, 4>;

// FD AC 00, the six slot states at bytes 5..10.
Report PenBoxReport(const std::array<std::uint8_t, 6>& slots);
// FD AB 02 kind 0: zone at byte 6, the touch point at 16..19, the keys at 20..27.
Report HotkeyEventReport(std::uint8_t zone, std::uint16_t x, std::uint16_t y,
                         const HotkeyKeys& keys);
// FD AB 02 kind 1: event kind at byte 5, the point at 6..9.
Report HotkeyPositionReport(std::uint8_t kind, std::uint16_t x, std::uint16_t y);
// FD A6 00: code, axis, side at bytes 4..6, first and last lamp big-endian at 7..8, 9..10.
Report VerdictReport(std::uint8_t code, std::uint8_t axis, std::uint8_t side,
                     std::uint16_t firstLamp, std::uint16_t lastLamp);

}  // namespace ostrel::vf
