// The frame's raw scan output (FD A8 0x12): while it is on, every beat of the touch clock is
// one scanned frame, sent as 0xAA records with the level of every beam the frame scans, the
// frame's own outlines of the fingers in 0xDD records and a 0xCC record that ends the frame
// (the beat's 0x02 touch reports go out between the levels and the outlines). The levels come
// from the fingers by a physical model: a finger is an opaque disc with a soft rim, and every
// level carries a little noise drawn from the profile's seed, so a scene gives the same
// records on every run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "transport/report.h"
#include "virtualframe/fingers.h"
#include "virtualframe/frame_geometry.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

inline constexpr std::uint8_t kSubRawScanOutput = 0x12;

enum RawScanKind : std::uint8_t {
  kScanOutputOff = 0,
  kScanOutputAdc = 1,  // the beam levels as measured
  kScanOutputPit = 2,  // each beam only lit or dark, as the frame's own detection decides
};

// A beam at full light reads this; one behind a finger reads kDarkLevel (the light that
// leaks around it). The host counts a beam blocked at 60 % of kLitLevel and below.
inline constexpr std::uint8_t kLitLevel = 70;
inline constexpr std::uint8_t kDarkLevel = 4;
// Across this width, centred on a finger's rim, a beam goes from dark to lit.
inline constexpr double kSoftEdgeMm = 1.0;
// The most beams one scan holds (the host keeps one level byte per beam in a table this big).
inline constexpr std::size_t kMaxScanBeams = 7000;
inline constexpr std::size_t kLevelsPerRecord = 60;
// The frame outlines one scanned frame carries, and the points of each.
inline constexpr int kMaxFrameOutlines = 10;
inline constexpr int kFrameOutlinePoints = 16;

// One beam of the scan: from an emitter lamp to a receiver lamp on the opposite edge. X
// emitters sit on the bottom edge and send to the top, Y emitters on the left edge and send
// to the right.
struct ScanBeam {
  std::uint8_t axis = 0;  // 0 X, 1 Y
  std::uint16_t emitter = 0;
  std::uint16_t receiver = 0;

  bool operator==(const ScanBeam&) const = default;
};

// The beams of one scan in the order their levels are sent: X emitter by emitter, each
// emitter's receivers in the order of the scan offsets, then Y the same way.
struct ScanPlan {
  std::vector<ScanBeam> beams;
  std::size_t firstY = 0;
};

// The plan of a frame's layout (lamp totals, cut lamps, scan offsets); nullopt when the frame
// has no scan offsets, no lamps to scan with, or more beams than kMaxScanBeams.
std::optional<ScanPlan> MakeScanPlan(const FrameProfile& profile);

// What the raw scan keeps; a start of the application switches it off.
struct RawScanState {
  std::uint8_t kind = kScanOutputOff;
  std::uint32_t scans = 0;  // scanned frames sent since the output was last switched on
  ScanPlan plan;

  bool On() const { return kind != kScanOutputOff; }
  void Boot() {
    kind = kScanOutputOff;
    plan = {};
  }
};

// FD A8 0x12, byte 5 = 0 off, 1 ADC, 2 PIT: done, or "not done" for another kind or a frame
// that cannot scan its layout.
Report AnswerRawScanOutput(RawScanState& state, const FrameProfile& profile, const Report& q);

// The level of every beam of the plan with these fingers on the glass, scan number `scan`.
std::vector<std::uint8_t> BeamLevels(const ScanPlan& plan, const FrameGeometry& geometry,
                                     const LampConditions& lamps, std::span<const Finger> fingers,
                                     RawScanKind kind, std::uint8_t noise, std::uint32_t seed,
                                     std::uint32_t scan);

// The glass line of a beam, from its emitter to its receiver.
struct BeamLine {
  GlassPoint from;
  GlassPoint to;
};
BeamLine LineOf(const ScanBeam& beam, const FrameGeometry& geometry);
// The share of a beam's light (0..1) that gets past these fingers to its receiver.
double LightPast(const BeamLine& line, std::span<const Finger> fingers);

// One scanned frame as records.
struct ScannedFrame {
  std::vector<Report> levels;    // 0xAA
  std::vector<Report> outlines;  // 0xDD
  Report end{};                  // 0xCC
};

// The next scanned frame: the levels of the plan, the outlines of the sensed fingers (at
// most ten), the end. Counts the scan.
ScannedFrame NextScannedFrame(RawScanState& state, const FrameProfile& profile,
                              std::span<const Finger> fingers);

}  // namespace ostrel::vf
