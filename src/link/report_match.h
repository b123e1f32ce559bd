// How an input report is classified, and whether a candidate reply answers a request.
// Pure functions, so that the rules can be tested and fuzzed without threads.
#pragma once

#include <cstdint>

#include "link/key_combo.h"
#include "transport/report.h"

namespace ostrel {

enum class ReportKind {
  kRaw,             // byte 0 is neither 0xFD nor 0xFB: raw scan records and the like
  kPenBox,          // AC/00
  kHotkeyEvent,     // AB/02 kind 0
  kHotkeyPosition,  // AB/02 kind 1
  kHotkeyOther,     // AB/02 of another kind: dropped
  kSignalStatus,    // A6/00
  kCandidateReply,  // anything else: may answer the pending request
};

ReportKind ClassifyReport(const Report& report);

// True when `reply` answers `request` (same group and done/not-done/equal status, an echo of
// group and sub-command in bytes 5 and 6, or the boot loader's presence answer). A done reply
// that echoes part of its request must echo it unchanged: a lamp block (FD A5 0x01) its channel
// and first lamp (bytes 5..7), a hotkey zone (FD AB 0x01) its number (byte 5), a calibration
// record (FD A1 0x03) its method (byte 3).
bool ReplyMatches(const Report& request, const Report& reply);

struct PenBoxArgs {
  int slots[6];
};
PenBoxArgs DecodePenBox(const Report& report);

struct HotkeyEventArgs {
  int byte5 = 0;
  int zone = 0;
  std::uint32_t point = 0;  // x in the low 16 bits, y in the high 16 bits
  KeyCombo combo;
};
HotkeyEventArgs DecodeHotkeyEvent(const Report& report, std::uint16_t releaseNumber);

struct HotkeyPositionArgs {
  int kind = 0;
  std::uint32_t point = 0;  // x low, y high
};
HotkeyPositionArgs DecodeHotkeyPosition(const Report& report, std::uint16_t releaseNumber);

struct SignalStatusArgs {
  int values[5];
};
SignalStatusArgs DecodeSignalStatus(const Report& report);

}  // namespace ostrel
