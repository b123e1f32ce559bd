// The workers' cycles: request flags, the reads of a cycle, the verdict poll, the device
// check's edge arrays and the host's weak-lamp check.
#include <algorithm>
#include <thread>

#include "diagnostics/scan_shared_state.h"
#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kGroupPower = 0xA2;
constexpr std::uint8_t kSubInitPower = 0x09;
constexpr std::uint8_t kSubLampLeds = 0x08;  // FD A8
constexpr std::uint8_t kSubShowAll = 0x06;   // FD A5
constexpr std::uint8_t kGroupVerdict = 0xA6;
constexpr std::uint8_t kSubVerdictPoll = 0x02;
constexpr int kLastVersionWithoutPolling = 4204;

bool VerdictPollingAllowed(const DeviceInfo& info) {
  return VersionNumber(info) > kLastVersionWithoutPolling &&
         ProcessScanSelection().verdictEnabled == 1;
}

}  // namespace

SignalScan::SignalScan(CTouchDevice& device) : device_(device) {
  ProcessSignalVerdict().SetCode(kVerdictNone);
}

void SignalScan::SetSleep(SleepFunction sleep) {
  sleep_ = std::move(sleep);
}

void SignalScan::Sleep(std::chrono::milliseconds ms) const {
  if (sleep_) {
    sleep_(ms);
  } else {
    std::this_thread::sleep_for(ms);
  }
}

void SignalScan::SendSimple(std::uint8_t group, std::uint8_t sub, int byte5,
                            std::uint32_t timeoutMs) {
  Report q = BuildRequest(kAppTarget, group, sub);
  q[5] = static_cast<std::uint8_t>(byte5);
  Report reply{};
  device_.Request(q, reply, timeoutMs);  // the frame's answer is not used
}

void SignalScan::SetSelection(const ScanSelection& selection) {
  ProcessScanSelection().Set(selection);
  detail::ScanSharedState& s = detail::SharedState();
  std::lock_guard lock(s.mutex);
  if (selection.mode != s.lastMode) {
    s.lastMode = selection.mode;
    historyResetPending_ = 1;
  }
}

int SignalScan::ApplyShowAll() {
  SendSimple(kGroupLamps, kSubShowAll, showAll, kCommandTimeoutMs);
  DeviceInfo info;
  const int r = QueryDeviceInfo(device_, info);  // also refreshes the device's cached copy
  if (r == kOk) SetDiagnosticsDeviceInfo(info);
  return r;
}

void SignalScan::ClearArrays() {
  for (int a = 0; a < 2; ++a) {
    values[a].clear();
    fluctuation[a].clear();
    power[a].clear();
    standard[a].clear();
  }
}

void SignalScan::PollVerdict() {
  Report q = BuildRequest(kAppTarget, kGroupVerdict, kSubVerdictPoll);
  Report r{};
  if (device_.Request(q, r, kCommandTimeoutMs) != kOk) return;  // keep what we had
  SignalVerdict v;
  v.code = static_cast<std::int8_t>(r[4]);
  v.axis = r[5];
  v.side = r[6];
  v.firstLamp = (r[7] << 8) | r[8];
  v.lastLamp = (r[9] << 8) | r[10];
  ProcessSignalVerdict().Set(v);
}

void SignalScan::ScanTick() {
  if (clearVerdictRequest.exchange(0) != 0) ProcessSignalVerdict().SetCode(kVerdictNone);
  if (ledOnRequest.exchange(0) != 0) {
    SendSimple(kGroupSystem, kSubLampLeds, 1, kCommandTimeoutMs);
  }
  if (initPowerRequest.exchange(0) != 0) {
    SendSimple(kGroupPower, kSubInitPower, 0, kInitPowerTimeoutMs);
    Sleep(std::chrono::milliseconds(100));
    return;
  }
  if (ledSetRequest.exchange(0) != 0) {
    SendSimple(kGroupSystem, kSubLampLeds, ledState, kCommandTimeoutMs);
  }
  if (running == 0) {
    ClearArrays();
    Sleep(std::chrono::milliseconds(300));
    return;
  }
  if (!(ReadValues() && ReadPower() && ReadStandard())) {
    ClearArrays();
    detail::NotifyScanFailed();
    Sleep(std::chrono::milliseconds(1000));
    InspectMode() = 0;
  } else {
    FollowFrameSwap();
  }
  {
    detail::ScanSharedState& s = detail::SharedState();
    std::lock_guard lock(s.mutex);
    if (s.powerCounter++ > 15) s.powerCounter = 0;
  }
  // A stop that came during the reads has cleared the verdict; a poll now would bring it back
  // onto the stopped chart.
  if (running == 0) return;
  if (VerdictPollingAllowed(device_.Info())) {
    PollVerdict();
  } else {
    ProcessSignalVerdict().SetCode(kVerdictNone);
  }
}

// Verdict ranges from the frame are bounded to the axis: the range is clamped into
// 0..count-1 and one that starts past the axis is ignored.
void SignalScan::CheckTick() {
  ProcessScanSelection().showValue = 1;
  // The LED-on request of a stopped scan is only consumed here; the bar-chart cycle is the
  // one that turns the LEDs back on.
  ledOnRequest = 0;
  if (initPowerRequest.exchange(0) != 0) {
    SendSimple(kGroupPower, kSubInitPower, 0, kInitPowerTimeoutMs);
  }
  if (running == 0) {
    Sleep(std::chrono::milliseconds(300));
    return;
  }
  SendSimple(kGroupLamps, kSubShowAll, showAll, kCommandTimeoutMs);
  ProcessScanSelection().mode = kModeMiddle;
  if (!ReadValues()) {
    // The edges and the verdict of the last good cycle would stand for a frame that no
    // longer answers: they go, and the drawing says that the cycle failed.
    ClearCheck();
    checkFailed = 1;
    ProcessSignalVerdict().SetCode(kVerdictNone);
    detail::NotifyScanFailed();
    Sleep(std::chrono::milliseconds(1000));
    InspectMode() = 0;
    return;
  }
  checkFailed = 0;
  const DeviceInfo info = device_.Info();
  if (values[kAxisX].size() != static_cast<std::size_t>(std::max(info.xLampCount, 0)) ||
      values[kAxisY].size() != static_cast<std::size_t>(std::max(info.yLampCount, 0))) {
    return;
  }
  bottom = top = values[kAxisX];
  right = left = values[kAxisY];
  if (!VerdictPollingAllowed(info)) {
    ProcessSignalVerdict().SetCode(kVerdictNone);
    return;
  }
  PollVerdict();
  const SignalVerdict v = ProcessSignalVerdict().Get();
  if (v.code != kVerdictLampRange) return;
  const bool xAxis = v.axis == kAxisX;
  const int count = static_cast<int>(xAxis ? bottom.size() : right.size());
  if (v.firstLamp < 0 || v.firstLamp >= count) return;
  const int last = std::min(v.lastLamp, count - 1);
  const int t = 2 * info.signalThreshold;
  for (int i = v.firstLamp; i <= last; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (xAxis) {
      if (v.side == 0) {
        top[at] = t;
      } else {
        bottom[at] = t;
        top[at] = 0;
      }
    } else if (v.side == 0) {
      left[at] = t;
    } else {
      right[at] = t;
      left[at] = 0;
    }
  }
}

void SignalScan::ClearCheck() {
  values[kAxisX].clear();
  values[kAxisY].clear();
  bottom.clear();
  top.clear();
  right.clear();
  left.clear();
  checkFailed = 0;
}

void SignalScan::WeakLampCheck() const {
  if (ProcessScanSelection().verdictEnabled != 1) return;
  const auto info = DiagnosticsDeviceInfo();
  static constexpr const char* kModels[] = {"TQ86", "TQ75", "TQ65", "TQ55"};
  const bool listed = std::any_of(std::begin(kModels), std::end(kModels), [&](const char* m) {
    return info->modelText.find(m) != std::string::npos;
  });
  if (!listed || ProcessSignalVerdict().Code() != kVerdictPass ||
      ProcessScanSelection().mode != kModeMiddle) {
    return;
  }
  // Weak: below 1.7 x the threshold, compared in tenths to stay in integers.
  auto tooManyWeak = [&](const LampValues& v, int count) {
    if (v.size() != static_cast<std::size_t>(std::max(count, 0))) return false;
    const auto weak = std::count_if(
        v.begin(), v.end(), [&](int value) { return 10 * value < 17 * info->signalThreshold; });
    return weak > 5;
  };
  if (tooManyWeak(values[kAxisX], info->xLampCount) ||
      tooManyWeak(values[kAxisY], info->yLampCount)) {
    ProcessSignalVerdict().SetCodeIf(kVerdictPass, kVerdictWeakLamps);
  }
}

}  // namespace ostrel
