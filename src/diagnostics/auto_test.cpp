#include "diagnostics/auto_test.h"

#include <algorithm>
#include <thread>

#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

// "sent 330 of 65535 X lamps and 0 of 120 Y lamps".
std::string LampsRead(const SignalScan& scan, const DeviceInfo& info) {
  return "sent " + std::to_string(scan.values[kAxisX].size()) + " of " +
         std::to_string(info.xLampCount) + " X lamps and " +
         std::to_string(scan.values[kAxisY].size()) + " of " + std::to_string(info.yLampCount) +
         " Y lamps";
}

bool Complete(const SignalScan& scan, const DeviceInfo& info) {
  return scan.values[kAxisX].size() == static_cast<std::size_t>(info.xLampCount) &&
         scan.values[kAxisY].size() == static_cast<std::size_t>(info.yLampCount);
}

// The signal power initialisation the "AutoTest" box starts with (FD A2 0x09), waited for at
// most until the deadline. Its result does not matter, as in the signal views.
void InitPower(CTouchDevice& device, Clock::time_point deadline) {
  constexpr std::uint8_t kGroupPower = 0xA2;
  constexpr std::uint8_t kSubInitPower = 0x09;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // The link tries an application request twice.
  const auto timeout =
      std::clamp<std::int64_t>(left.count() / 2, 1, SignalScan::kInitPowerTimeoutMs);
  Report reply{};
  device.Request(BuildRequest(kAppTarget, kGroupPower, kSubInitPower), reply,
                 static_cast<std::uint32_t>(timeout));
  std::this_thread::sleep_until(std::min(Clock::now() + std::chrono::milliseconds(100), deadline));
}

}  // namespace

AutoTestResult RunAutoTest(CTouchDevice& device, Clock::time_point deadline, int timeoutSeconds,
                           const std::atomic<bool>* cancel) {
  AutoTestResult result;
  const auto stop = [&] { return Clock::now() >= deadline || (cancel && cancel->load()); };
  InstallSignalStatusHandler(device.Link());
  SignalScan scan(device);
  // Every wait of the scan ends at the deadline, and once it has passed the scan's reads stop
  // at their next block: a frame of 65,535 lamps or one that never answers a lamp read would
  // otherwise hold a single tick for many seconds.
  scan.SetSleep([&scan, deadline, &stop](std::chrono::milliseconds ms) {
    std::this_thread::sleep_until(std::min(Clock::now() + ms, deadline));
    if (stop()) scan.cancelReads = 1;
  });
  ScanSelection selection;
  selection.showValue = 1;
  selection.verdictEnabled = 1;
  scan.SetSelection(selection);
  if (const int r = scan.ApplyShowAll(); r != kOk) {
    result.outcome = AutoTestOutcome::kNoFrame;
    result.linkError = r;
    return result;
  }
  scan.StartScan();
  result.info = *DiagnosticsDeviceInfo();
  const DeviceInfo& info = result.info;
  if (VersionNumber(info) <= 4204) {
    result.outcome = AutoTestOutcome::kOldFirmware;
    return result;
  }
  if (info.xLampCount <= 0 || info.yLampCount <= 0) {
    result.outcome = AutoTestOutcome::kNoLamps;
    return result;
  }
  InitPower(device, deadline);  // as "AutoTest" does

  bool failed = false;
  SetScanFailedCallback([&failed] { failed = true; });
  bool verdictSeen = false;
  bool judged = false;
  while (!failed && !stop()) {
    scan.ScanTick();
    verdictSeen = verdictSeen || ProcessSignalVerdict().Code() != kVerdictNone;
    if (ProcessSignalVerdict().Code() != kVerdictNone && Complete(scan, info)) {
      scan.WeakLampCheck();
      judged = true;
      break;
    }
  }
  SetScanFailedCallback(nullptr);
  if (judged) {
    result.outcome = AutoTestOutcome::kVerdict;
    result.verdict = ProcessSignalVerdict().Get();
    return result;
  }
  if (cancel && cancel->load()) {
    result.outcome = AutoTestOutcome::kCancelled;
    return result;
  }
  if (failed && Clock::now() < deadline) {
    result.outcome = AutoTestOutcome::kFrameStopped;
    return result;
  }
  // Say what was missing: the verdict, the lamps, or both.
  result.outcome = AutoTestOutcome::kTimedOut;
  const std::string lamps = LampsRead(scan, info);
  const std::string within = "within " + std::to_string(timeoutSeconds) + " s";
  if (verdictSeen) {
    result.missing = "the frame gave a verdict but not its lamps " + within + ": " + lamps;
  } else if (Complete(scan, info)) {
    result.missing = "no verdict " + within + " (every lamp was read)";
  } else {
    result.missing = "no verdict " + within + ": " + lamps;
  }
  return result;
}

}  // namespace ostrel
