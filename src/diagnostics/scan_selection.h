// What the signal views scan and show: the scan modes with their wire codes, the signal
// kinds, and the one selection all views share (written by the control panel, read by the
// workers), plus the process-wide inspect flag of the bar charts.
#pragma once

#include <array>
#include <atomic>

#include "platform/ui_text.h"

namespace ostrel {

// Axes of the frame.
inline constexpr int kAxisX = 0;
inline constexpr int kAxisY = 1;

// Scan direction; the number is the index of the panel's radio button in its group.
enum ScanModeId : int {
  kModeForward2 = 0,
  kModeMiddle = 1,
  kModeBehind2 = 2,
  kModeForward1 = 3,
  kModeBehind1 = 4,
};

struct ScanMode {
  int id;
  const char* caption;  // radio caption
  int channelOffset;    // added to the channel byte of a scan request
  int scanCode;         // request byte 10
};

// Forward-1 and Behind-1 share the offsets of their "-2" twins; only the scan code differs.
inline constexpr std::array<ScanMode, 5> kScanModes = {{
    {kModeForward2, OSTREL_TR("ostrel", "Forward-2"), 0, 5},
    {kModeMiddle, OSTREL_TR("ostrel", "Middle"), 2, 3},
    {kModeBehind2, OSTREL_TR("ostrel", "Behind-2"), 4, 1},
    {kModeForward1, OSTREL_TR("ostrel", "Forward-1"), 0, 4},
    {kModeBehind1, OSTREL_TR("ostrel", "Behind-1"), 4, 2},
}};

// The row of a mode number; a number outside 0..4 is taken as Middle, so a bad selection
// never reaches the wire as a channel the frame does not have.
const ScanMode& ScanModeAt(int mode);

enum SignalKind : int {
  kSignalValue = 0,
  kSignalStandard = 1,
  kSignalPower = 2,
};

// Channel byte of a scan request: axis + 6 * kind + channel offset of the mode.
int ScanChannel(int kind, int axis, int mode);

// The six fields, as a plain record (the panel keeps its own copy of this).
struct ScanSelection {
  int mode = kModeMiddle;
  int showValue = 0;
  int showFluctuation = 0;
  int showPower = 0;
  int showStandard = 0;
  int verdictEnabled = 0;  // poll and show verdicts ("AutoTest" / "检测")

  bool operator==(const ScanSelection&) const = default;
};

// The process-wide selection. Each field is its own atomic: the panel writes single fields
// (verdictEnabled at once on "AutoTest") while workers read them.
struct SharedScanSelection {
  std::atomic<int> mode{kModeMiddle};
  std::atomic<int> showValue{0};
  std::atomic<int> showFluctuation{0};
  std::atomic<int> showPower{0};
  std::atomic<int> showStandard{0};
  std::atomic<int> verdictEnabled{0};

  ScanSelection Get() const;
  void Set(const ScanSelection& s);
  void Reset() { Set(ScanSelection{}); }
};

SharedScanSelection& ProcessScanSelection();

// `inspectMode`: on while the bar charts show the hovered lamp's pair label. Toggled by a
// right double-click (UI thread), turned off by a failed scan cycle (worker).
std::atomic<int>& InspectMode();

}  // namespace ostrel
