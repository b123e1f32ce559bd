// The AutoTest verdict without a window: the scan the "AutoTest" box starts (signal power
// initialisation, value scans with verdict polling) until the frame gives a verdict on a whole
// set of lamps, or the deadline passes. What `ostrel autotest` and the production station run.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

#include "diagnostics/signal_verdict.h"
#include "link/device_info.h"

namespace ostrel {

class CTouchDevice;

enum class AutoTestOutcome {
  kVerdict,       // the frame judged every lamp: `verdict` holds it
  kNoFrame,       // the scan could not start: `linkError`
  kOldFirmware,   // the firmware gives no verdicts (4204 and older)
  kNoLamps,       // an axis without lamps: nothing a pass could stand for
  kFrameStopped,  // the lamp reads failed before the deadline
  kTimedOut,      // no verdict on a whole set of lamps by the deadline: `missing` says what
  kCancelled,
};

struct AutoTestResult {
  AutoTestOutcome outcome = AutoTestOutcome::kTimedOut;
  SignalVerdict verdict;  // with the host's weak-lamp check applied
  DeviceInfo info;        // the frame as the scan started
  int linkError = 0;
  std::string missing;  // "no verdict (every lamp was read)", "the frame gave a verdict but ..."

  bool Passed() const {
    return outcome == AutoTestOutcome::kVerdict && verdict.code == kVerdictPass;
  }
};

// Every wait ends at the deadline; `cancel`, when set, ends the run at its next step.
AutoTestResult RunAutoTest(CTouchDevice& device, std::chrono::steady_clock::time_point deadline,
                           int timeoutSeconds, const std::atomic<bool>* cancel = nullptr);

}  // namespace ostrel
