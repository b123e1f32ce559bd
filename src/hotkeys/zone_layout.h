// Where the hotkey zones lie on the frame: from the four touched column ends, the zone counts,
// the gap and the frame's rotation and mirror, the rectangle and number of every zone in the
// frame's own units.
#pragma once

#include <cstdint>
#include <vector>

#include "hotkeys/records.h"
#include "link/device_info.h"

namespace ostrel {

// A touched point as the frame reports it: x in the low 16 bits, y in the high 16 bits.
struct ZonePoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  static ZonePoint FromPacked(std::uint32_t packed) {
    return {static_cast<std::uint16_t>(packed & 0xFFFF), static_cast<std::uint16_t>(packed >> 16)};
  }
  bool operator==(const ZonePoint&) const = default;
};

// The ends of the two columns: left top and bottom, right top and bottom.
struct ZoneSamples {
  ZonePoint LT, LB, RT, RB;
  bool operator==(const ZoneSamples&) const = default;
};

// Firmware from this version on reports positions in quarter millimetres; older firmware in
// lamp numbers, which a multiplies back to 1/32 lamp.
inline constexpr int kQuarterMillimetreVersion = 4400;

// The frame's unit system: the factor a samples are multiplied by and the X and Y extents.
struct ZoneUnits {
  int a = 1;
  int G = 0;
  int Hy = 0;
  bool operator==(const ZoneUnits&) const = default;
};
ZoneUnits UnitsFor(const DeviceInfo& info);

// Half the gap between neighbouring zones, in the frame's units.
std::uint16_t HalfGap(int gapMm, int versionNumber);

struct ZoneLayoutInput {
  ZoneSamples samples;
  int left = 0;      // L
  int right = 0;     // R
  int rotation = 0;  // B: 0..3 for 0°, 90°, 180°, 270°
  int reverse = 0;   // V
  ZoneUnits units;
  std::uint16_t halfGap = 0;  // M
};

struct NumberedZone {
  int number = 0;
  HotKeyZone zone;
  bool operator==(const NumberedZone&) const = default;
};

// The enabled zones in the order they are written: the left pass, then the right pass.
// Their numbers are 0 to L + R - 1, each once.
std::vector<NumberedZone> ComputeZoneLayout(const ZoneLayoutInput& in);

}  // namespace ostrel
