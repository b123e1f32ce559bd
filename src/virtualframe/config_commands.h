// The frame's firmware configuration as a factory writes it: the support query, the point
// count with its maximum, the board layout and the edge settings (cut lamps, magnifications,
// corner widths). A write the frame takes goes to its flash and is used from the next start of
// the application, which is when the scan is set up; until then the frame goes on reporting
// what it started with. The configuration page ends its write with that restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transport/report.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

// X boards a frame has room for, with and without the extended layout, and Y boards.
inline constexpr std::size_t kExtendedXBoards = 16;
inline constexpr std::size_t kShortXBoards = 12;
inline constexpr std::size_t kYBoardSlots = 8;
// The most lamps one board carries.
inline constexpr int kMaxBoardLamps = 64;

struct WrittenLayout {
  std::uint16_t xLampCount = 0;
  std::uint16_t yLampCount = 0;
  std::vector<std::string> xBoards;  // codes as written: a letter A..F or two digits
  std::vector<std::string> yBoards;
};

struct WrittenEdge {
  std::uint8_t xCutStart = 0;
  std::uint8_t xCutEnd = 0;
  std::uint8_t yCutStart = 0;
  std::uint8_t yCutEnd = 0;
  std::uint8_t xMang = 0;
  std::uint8_t yMang = 0;
  std::uint16_t xCornerStart = 0;
  std::uint16_t xCornerEnd = 0;
  std::uint16_t yCornerStart = 0;
  std::uint16_t yCornerEnd = 0;
};

// What was written since the application started; each part replaces the running values at
// the next start.
struct ConfigFlash {
  std::optional<std::uint8_t> points;
  std::optional<WrittenLayout> layout;
  std::optional<WrittenEdge> edge;

  // A start of the application: the written values become the running ones. Lamp faults that
  // no longer lie on their axis are cut to it or dropped.
  void Boot(FrameProfile& running);
};

// FD A8 0x01, 0x02, 0x03, 0x11 and FD A3 0x07; nullopt for any other request. A frame
// without configuration support (configSupport 0) answers all of them "not done".
std::optional<Report> AnswerConfigCommand(ConfigFlash& flash, const FrameProfile& running,
                                          const Report& request);

}  // namespace ostrel::vf
