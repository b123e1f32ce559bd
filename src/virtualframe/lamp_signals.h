// The emulated frame's lamp signals: a level for every beam of each axis, kind and scan mode,
// the frame's own verdict on its lamps, and the answers of the signal commands.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "transport/report.h"
#include "virtualframe/fault_plan.h"
#include "virtualframe/fingers.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

// What the host sets; every start of the application puts these values back.
struct SignalSettings {
  bool showAll = false;          // FD A5 0x06: both beams of every lamp, twice the lamp count
  std::uint8_t touchEnable = 1;  // FD A4 0x08
  std::uint8_t ledState = 1;     // FD A8 0x08

  bool operator==(const SignalSettings&) const = default;
};

// The five values of the verdict poll reply and of the unsolicited verdict report.
struct FrameVerdict {
  std::int8_t code = 0;  // 0 pass, 1 lamp range, 3 axis blocked, 4 screen object, 5..7 channel
  std::uint8_t axis = 0;
  std::uint8_t side = 0;
  std::uint16_t firstLamp = 0;  // physical lamps, 0-based, inclusive
  std::uint16_t lastLamp = 0;

  bool operator==(const FrameVerdict&) const = default;
};

inline constexpr std::uint32_t kNoiseSeed = 0x5EED;

// Readings of kind value are steady levels of about 130..220 plus the noise; a beam whose
// receiver lies past the end of the axis (the outer beams of an oblique scan) reads exactly
// this, and a live beam never reads less than kLowestLiveReading.
inline constexpr std::uint8_t kEdgeReading = 2;
inline constexpr std::uint8_t kLowestLiveReading = 3;
inline constexpr std::uint8_t kBlockedLevel = 8;
inline constexpr std::uint8_t kDeadPower = 255;

// The signal side's memory between requests.
struct SignalState {
  SignalSettings settings;
  // The lamps as they were at the last InitPower or start: standard and power follow them, so
  // a lamp that breaks later shows in the value readings first.
  LampConditions measured;
  // Set from a test or the tool's frame window: the verdict the frame reports whatever its
  // lamps say (for codes the lamps cannot produce, such as 4).
  std::optional<FrameVerdict> verdictOverride;
  std::mt19937 noise{kNoiseSeed};

  explicit SignalState(const LampConditions& lamps) : measured(lamps) {}
  // A start of the application firmware: the host's settings go, the lamps are measured.
  void Boot(const LampConditions& lamps) {
    settings = {};
    measured = lamps;
  }
  // FD A2 0x09.
  void InitPower(const LampConditions& lamps) { measured = lamps; }
};

// Beams a scan of `axis` covers: its lamp count, or twice that with ShowAll.
std::uint16_t ScanBeamCount(const FrameProfile& p, const SignalSettings& s, int axis);

// One reading: kind 0 value (noisy), 1 standard, 2 power; `beam` < ScanBeamCount; `scanCode`
// 1..5 as the scan request's byte 10. Value readings draw noise from `s`, and a beam under
// `fingers` reads as low as a blocked one, as far as they shadow it.
std::uint8_t SignalReading(const FrameProfile& p, SignalState& s, int kind, int axis, int beam,
                           int scanCode, std::span<const Finger> fingers = {});

// FD A5 0x01. Not done (0x02) for a channel above 17, a scan code that is not one of the
// channel's, or a count outside 1..55; a block that runs past the axis carries what exists.
Report AnswerScanBlock(const FrameProfile& p, SignalState& s, const Report& request,
                       std::span<const Finger> fingers = {});
// FD A5 0x02: the lamp number of a beam, known to firmware 4400..4499 only.
Report AnswerLampNumber(const FrameProfile& p, const SignalState& s, const Report& request);

// The frame's own check: an axis blocked, else the first run of lamps below the signal
// threshold (X before Y, sender before receiver, lowest lamp first), else a channel fault,
// else pass.
FrameVerdict EvaluateVerdict(const FrameProfile& p);
// The override when one is set, else EvaluateVerdict.
FrameVerdict CurrentVerdict(const FrameProfile& p, const SignalState& s);
// FD A6 0x02 reply: status 0x82, code at 4, axis 5, side 6, lamps big-endian at 7..8, 9..10.
Report VerdictPollReply(const FrameVerdict& v);

// Gives the reply of a scan block the status or shortness the plan has for it; other replies
// pass unchanged.
void ApplyScanBlockFaults(const FaultPlan& plan, const Report& request, Report& reply);

// The four version digits read as a decimal number, as the tool gates on it (0x44 0x01: 4401).
int FirmwareNumber(const FrameProfile& p);

// Lamp edits on `p.lamps`, checked against p's lamp counts; false with *error set and nothing
// changed for a range that is not on its axis.
bool AddLampFault(FrameProfile& p, const LampFault& fault, std::string* error);
// Mends the lamps in the range: faults around it keep their other lamps.
bool RestoreLampRange(FrameProfile& p, std::uint8_t axis, std::uint8_t side,
                      std::uint16_t firstLamp, std::uint16_t lastLamp, std::string* error);

}  // namespace ostrel::vf
