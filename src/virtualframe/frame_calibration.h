// The frame's calibration: its method, the two-point and the nine-point record as the frame
// holds them, and the mapping from a raw touch position to the coordinates it reports. The
// arithmetic is written down in docs/virtual-frame.md.
#pragma once

#include <array>
#include <cstdint>

#include "virtualframe/frame_geometry.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

// Calibration values count 4096 over the whole raw range of an axis (raw = value × 8).
inline constexpr int kCalFull = 4096;

// As on the wire: the four corners (x1,y1), (x2,y1), (x2,y2), (x1,y2). The mapping uses the
// first and the third.
struct TwoPointRecord {
  std::array<std::uint16_t, 8> values{};

  bool operator==(const TwoPointRecord&) const = default;
};

// P0.x, P0.y … P8.x, P8.y, as on the wire.
struct NinePointRecord {
  std::array<std::uint16_t, 18> values{};

  bool operator==(const NinePointRecord&) const = default;
};

TwoPointRecord TwoPointFromCorners(int x1, int y1, int x2, int y2);
NinePointRecord NinePointFromValues(const std::array<std::int32_t, 18>& values);
// What a frame leaves the factory with: raw positions reported unchanged.
TwoPointRecord FactoryTwoPoint();
NinePointRecord FactoryNinePoint();

// Values are unsigned 16-bit numbers, as the frame exchanges them: the host keeps its
// corrections within 0..0xFFFF rather than letting them wrap. A two-point record needs two
// distinct corners; a nine-point record needs its eight outer points to run once around the centre,
// each triangle of the centre and two neighbours turning the same way.
bool UsableTwoPoint(const TwoPointRecord& record);
bool UsableNinePoint(const NinePointRecord& record);

struct FrameCalibration {
  std::uint8_t mode = 1;     // 1 two-point, 2 nine-point
  TwoPointRecord twoLive;    // what maps the touches now
  TwoPointRecord twoStored;  // what a start of the application brings back
  NinePointRecord nineLive;
  NinePointRecord nineStored;
  // Between a calibration view's start marker (FD 04 0x00) and its end marker (0x01): the live
  // records as they were at the start.
  bool viewOpen = false;
  TwoPointRecord twoAtViewStart;
  NinePointRecord nineAtViewStart;

  static FrameCalibration FromProfile(const FrameProfile& profile);
  void Boot() {
    twoLive = twoStored;
    nineLive = nineStored;
    viewOpen = false;
  }
  // FD 04: 0x00 opens a calibration view, 0x01 closes it.
  void ViewMarker(bool starting);
  // FD A1 0x04 on the current method's record. Inside a calibration view it takes back what
  // the view wrote (its "否" and "重置"); outside, the factory record comes back (not stored),
  // which reports raw positions: what the nine-point General run measures through.
  void Reset();
};

struct ReportedPoint {
  std::uint16_t x = 0;
  std::uint16_t y = 0;

  bool operator==(const ReportedPoint&) const = default;
};

// A raw position (0..kRawMax) through the live record of the current method, then the reverse
// flag (only 1 mirrors), then the rotation (0..3; other values as 0), into 0..kRawMax.
ReportedPoint MapToReported(const FrameCalibration& calibration, RawPoint raw,
                            std::uint8_t rotation, std::uint8_t reverse);

// A point in calibration values (0..kCalFull on each axis) as the frame reports it, taken back
// through the rotation and then the reverse flag: where it lies before the frame's mounting.
struct CalValuePoint {
  double x = 0.0;
  double y = 0.0;
};
CalValuePoint UndoMounting(CalValuePoint reported, int rotation, int reverse);

}  // namespace ostrel::vf
