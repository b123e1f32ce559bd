// The process-wide scan state every signal view shares: the fluctuation window, the power
// and standard cadences and the last mode applied. Internal to the diagnostics.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "diagnostics/scan_selection.h"

namespace ostrel::detail {

struct ScanSharedState {
  std::mutex mutex;
  std::array<std::vector<int>, 2> fluctuationMin;
  std::array<std::vector<int>, 2> fluctuationMax;
  int fluctuationCounter = 0;
  int powerCounter = 0;
  int standardCounter = 0;
  int standardPosition = 0;
  int lastMode = kModeMiddle;

  void Reset() {
    std::lock_guard lock(mutex);
    fluctuationMin = {};
    fluctuationMax = {};
    fluctuationCounter = 0;
    powerCounter = 0;
    standardCounter = 0;
    standardPosition = 0;
    lastMode = kModeMiddle;
  }
};

ScanSharedState& SharedState();

// Calls the failure callback when one is set.
void NotifyScanFailed();

}  // namespace ostrel::detail
