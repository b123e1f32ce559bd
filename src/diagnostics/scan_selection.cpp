/*
 * Looks up scan modes, builds channel bytes, and keeps the process-wide selection and inspect flag
 * as function-local statics made on first use. Get and Set copy one atomic at a time, so a
 * snapshot taken while the panel writes may mix old and new fields.
 */
#include "diagnostics/scan_selection.h"

namespace ostrel {

const ScanMode& ScanModeAt(int mode) {
  if (mode < 0 || mode >= static_cast<int>(kScanModes.size())) return kScanModes[kModeMiddle];
  return kScanModes[static_cast<std::size_t>(mode)];
}

int ScanChannel(int kind, int axis, int mode) {
  // Example: Power (2) on Y (1) in Behind-2 (offset 4) gives 1 + 12 + 4 = 17; a mode outside 0..4
  // uses Middle's offset 2.
  return axis + 6 * kind + ScanModeAt(mode).channelOffset;
}

ScanSelection SharedScanSelection::Get() const {
  ScanSelection s;
  s.mode = mode.load();
  s.showValue = showValue.load();
  s.showFluctuation = showFluctuation.load();
  s.showPower = showPower.load();
  s.showStandard = showStandard.load();
  s.verdictEnabled = verdictEnabled.load();
  return s;
}

void SharedScanSelection::Set(const ScanSelection& s) {
  mode = s.mode;
  showValue = s.showValue;
  showFluctuation = s.showFluctuation;
  showPower = s.showPower;
  showStandard = s.showStandard;
  verdictEnabled = s.verdictEnabled;
}

SharedScanSelection& ProcessScanSelection() {
  static SharedScanSelection selection;
  return selection;
}

std::atomic<int>& InspectMode() {
  static std::atomic<int> inspect{0};
  return inspect;
}

}  // namespace ostrel
