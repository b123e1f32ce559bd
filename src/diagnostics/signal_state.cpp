/*
 * Keeps the diagnostics' process-wide records. The scan-failure callback and the shared
 * device-information copy sit behind one mutex, and the shared scan state is a separate
 * function-local static. Setters take the lock. Readers copy the callback or the shared_ptr out
 * under the lock and use it afterwards. ResetDiagnosticsState returns all of them to their start
 * values.
 */
#include "diagnostics/scan_shared_state.h"
#include "diagnostics/signal_scan.h"

namespace ostrel {

namespace {

struct ProcessRecords {
  std::mutex mutex;
  ScanFailedCallback failed;
  std::shared_ptr<const DeviceInfo> info = std::make_shared<const DeviceInfo>();
};

ProcessRecords& Records() {
  static ProcessRecords records;
  return records;
}

}  // namespace

void SetScanFailedCallback(ScanFailedCallback callback) {
  std::lock_guard lock(Records().mutex);
  Records().failed = std::move(callback);
}

std::shared_ptr<const DeviceInfo> DiagnosticsDeviceInfo() {
  std::lock_guard lock(Records().mutex);
  return Records().info;
}

void SetDiagnosticsDeviceInfo(const DeviceInfo& info) {
  // The record is built before the lock is taken, and it is swapped in as a new pointer, so a
  // reader still holding the old shared_ptr keeps a whole, unchanged record.
  auto copy = std::make_shared<const DeviceInfo>(info);
  std::lock_guard lock(Records().mutex);
  Records().info = std::move(copy);
}

void ResetDiagnosticsState() {
  ProcessScanSelection().Reset();
  ProcessSignalVerdict().Set(SignalVerdict{});
  InspectMode() = 0;
  detail::SharedState().Reset();
  SetDiagnosticsDeviceInfo(DeviceInfo{});
  SetScanFailedCallback(nullptr);
}

namespace detail {

ScanSharedState& SharedState() {
  static ScanSharedState state;
  return state;
}

void NotifyScanFailed() {
  ScanFailedCallback callback;
  {
    std::lock_guard lock(Records().mutex);
    callback = Records().failed;
  }
  // Called outside the lock: the callback may well set a new one.
  if (callback) callback();
}

}  // namespace detail

}  // namespace ostrel
