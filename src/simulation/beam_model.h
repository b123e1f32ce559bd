// The beam model of the algorithm simulation: each axis's emitter positions and their target
// lamps, every beam as a line across the frame, and the four families of lamp fans. Built once
// when a run starts from the frame's layout and its scan-offset lists; read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/device_info.h"

namespace ostrel {

// Axis numbers of the model (the scan-offset request uses the same: 0 X, 1 Y).
inline constexpr int kScanX = 0;
inline constexpr int kScanY = 1;

// Lamp pitch along both axes, millimetres.
inline constexpr float kLampPitchMm = 8.5f;
// All emitter lists of both axes share one store of this many 16-bit words.
inline constexpr std::size_t kEmitterStoreWords = 7000;
// A fan's beam count is one byte.
inline constexpr int kMaxFanBeams = 255;

// One axis as the model sees it. X: the lamps along the top and bottom edges, Y: along the
// left and right edges.
struct ScanAxis {
  int lampCount = 0;         // N
  int cutStart = 0;          // c0
  int cutEnd = 0;            // c1
  int first = 0;             // F = c0
  int last = 0;              // L = N - c1 - 1
  int emitterCount = 0;      // E = ceil(N / 2) + 4 - c0 - c1
  int borderStart = 0;       // millimetres before lamp 0
  int borderEnd = 0;         // millimetres after the last lamp
  std::vector<int> offsets;  // signed scan offsets
  int half = 0;              // offsets.size() / 2
};

ScanAxis MakeScanAxis(int lampCount, int cutStart, int cutEnd, int borderStart, int borderEnd,
                      std::vector<int> offsets);
// The axes of a frame: lamp counts, cuts and corner widths from its device information.
ScanAxis XScanAxis(const DeviceInfo& info, std::vector<int> offsets);
ScanAxis YScanAxis(const DeviceInfo& info, std::vector<int> offsets);

// Emitter position k of an axis: its lamp number and its ordered target lamps, a view into
// the model's list store.
struct EmitterList {
  int lamp = 0;
  std::span<const std::uint16_t> targets;
};

// X beams are x = start + slope * y for y in 0..Ysize, Y beams y = start + slope * x for x in
// 0..Xsize. The lamp pair is (arrival, emitter) for X and (emitter, arrival) for Y, each an
// emitter position index.
struct Beam {
  float start = 0.0f;
  float slope = 0.0f;
  std::uint16_t pairFirst = 0;
  std::uint16_t pairSecond = 0;
};

// Fan directions, the order the extraction walks them in.
enum FanDirection : int {
  kFanXArriving = 0,  // X beams arriving at emitter position k
  kFanXLeaving = 1,   // X beams of emitter k
  kFanYLeaving = 2,   // Y beams of emitter k
  kFanYArriving = 3,  // Y beams arriving at emitter position k
};
inline constexpr int kFanDirections = 4;
inline constexpr int FanAxis(int direction) {
  return direction < 2 ? kScanX : kScanY;
}

struct LampFan {
  float position = 0.0f;    // of emitter k on the fan's axis, millimetres
  std::uint32_t first = 0;  // into the direction's beam index list
  std::uint8_t count = 0;
};

struct AreaRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class BeamModel {
 public:
  // Builds the model, or refuses a layout it cannot model (no lamps left after the cuts, a
  // frame without size, more list words than the store holds, a fan of more than 255 beams)
  // with a message that names the layout. `out` is left empty on refusal.
  static bool Build(const ScanAxis& x, const ScanAxis& y, BeamModel& out, std::string* error);

  // True until a layout has been built.
  bool Empty() const { return emitters_[kScanX].empty(); }
  const ScanAxis& Axis(int axis) const { return axes_[axis]; }
  // Frame size in whole millimetres.
  int Xsize() const { return xSize_; }
  int Ysize() const { return ySize_; }
  float LampPosition(int axis, int lamp) const {
    return static_cast<float>(lamp) * kLampPitchMm + static_cast<float>(axes_[axis].borderStart);
  }
  AreaRect InnerArea() const;
  // The inner area shrunk by 30 mm on every side.
  AreaRect ShrunkArea() const;

  int EmitterCount(int axis) const { return static_cast<int>(emitters_[axis].size()); }
  EmitterList Emitter(int axis, int k) const;
  // Words of the shared store the lists take.
  std::size_t StoreWords() const { return storeUsed_; }

  std::span<const Beam> Beams() const { return beams_; }
  // Index of the first Y beam, which is also the number of X beams.
  int FirstYBeam() const { return firstYBeam_; }
  float MaxSlope(int axis) const { return maxSlope_[axis]; }
  float SlopeSpread() const { return slopeSpread_; }

  const LampFan& Fan(int direction, int k) const { return fans_[direction][k]; }
  int FanCount(int direction) const { return static_cast<int>(fans_[direction].size()); }
  // Beam numbers of fan k, in the fan's order.
  std::span<const std::uint16_t> FanBeams(int direction, int k) const;

 private:
  std::array<ScanAxis, 2> axes_;
  int xSize_ = 0;
  int ySize_ = 0;
  std::array<std::uint16_t, kEmitterStoreWords> store_{};
  std::size_t storeUsed_ = 0;
  std::array<std::vector<std::uint32_t>, 2> emitters_;  // store index of each list
  std::vector<Beam> beams_;
  int firstYBeam_ = 0;
  std::array<float, 2> maxSlope_{};
  float slopeSpread_ = 0.0f;
  std::array<std::vector<LampFan>, kFanDirections> fans_;
  std::array<std::vector<std::uint16_t>, kFanDirections> fanBeams_;
};

// "X 100 lamps (cut 0/0, 29 offsets), Y 60 lamps (cut 0/0, 29 offsets)".
std::string DescribeLayout(const ScanAxis& x, const ScanAxis& y);

}  // namespace ostrel
