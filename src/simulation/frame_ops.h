// The frame operations only the simulation sends: the raw scan output mode and the scan
// offsets of each axis (FD A8 0x12 and 0x13).
#pragma once

#include <cstdint>
#include <vector>

#include "transport/report.h"

namespace ostrel {

class CTouchDevice;

inline constexpr std::uint8_t kSubRawScanOutput = 0x12;
inline constexpr std::uint8_t kSubScanOffsets = 0x13;

// The frame's raw scan output: off, or on with beam levels of one kind.
enum RawScanMode : int {
  kRawScanOff = 0,
  kRawScanAdc = 1,
  kRawScanPit = 2,
};
// The page's data kind (0 ADC, 1 PIT) as the mode sent.
inline constexpr int RawScanModeOfKind(int kind) {
  return kind + 1;
}

// A reply holds at most this many offsets (bytes 6..63).
inline constexpr int kMaxScanOffsets = 58;

Report BuildRawScanOutput(int mode);
Report BuildReadScanOffsets(int axis);

// FD A8 0x12 with byte 5 = mode. The link's error, ERR_REFUSED when the frame answers "not
// done", else 0.
int SetRawScanOutput(CTouchDevice& dev, int mode);

// FD A8 0x13 with byte 5 = axis (0 X, 1 Y): the axis's signed scan offsets. A reply without
// status 0x93 is not a list and gives ERR_NO_REPLY (39); a count past the reply's room is
// cut to kMaxScanOffsets. `offsets` is unchanged on failure.
int ReadScanOffsets(CTouchDevice& dev, int axis, std::vector<int>& offsets);

}  // namespace ostrel
