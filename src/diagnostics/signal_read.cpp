// Reading the lamp signals: block reads with their retry, smoothing, the fluctuation
// window, and the power and standard cadences.
#include <algorithm>
#include <cstdlib>

#include "diagnostics/scan_shared_state.h"
#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

// Sub-command of the lamp-group request that asks the frame for one block of signal values.
constexpr std::uint8_t kSubScanBlock = 0x01;
// Status the frame puts in reply byte 2 when it has answered a block. Any other status ends the
// pass without an error.
constexpr std::uint8_t kBlockDone = 0x81;
constexpr std::size_t kFirstValueByte = 9;
// A reply carries at most this many values, whatever its count byte claims.
constexpr int kMaxValuesInReply = static_cast<int>(kReportSize - kFirstValueByte);
// Pause before every block of a whole-axis read. It goes through Sleep, so a SleepFunction set by
// SetSleep replaces it.
constexpr auto kBlockSpacing = std::chrono::milliseconds(3);

// Writes v low byte first into bytes at and at+1. For example, 300 becomes 0x2C then 0x01. Bits
// above 16 are dropped.
void PutLe16(Report& r, std::size_t at, int v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Byte 8 is the reply's own count of values, which start at byte 9. Capping the count keeps the
// copy loops inside the report.
int ValuesInReply(const Report& reply) {
  return std::min<int>(reply[8], kMaxValuesInReply);
}

// Any axis other than kAxisX is taken as Y.
int LampCount(const DeviceInfo& info, int axis) {
  return axis == kAxisX ? info.xLampCount : info.yLampCount;
}

}  // namespace

// Returns the link's error code, or kOk. A wrong status or cancelReads also returns kOk, with out
// holding whatever had arrived by then. A whole-axis read asks for blocks of up to 55 lamps from
// lamp 0 on. For example, 130 lamps are read as 0+55, 55+55 and 110+20.
int SignalScan::ReadPass(const Report& request, int lampCount, int start, LampValues& out) {
  // A copy, so the start bytes 6-7 and the count bytes 8-9 can be rewritten per block while each
  // retry pass starts from the caller's unchanged template.
  Report q = request;
  Report reply{};
  if (start == kWholeAxis) {
    out.clear();
    for (int first = 0; first < lampCount;) {
      const int n = std::min(kBlockLamps, lampCount - first);
      PutLe16(q, 6, first);
      PutLe16(q, 8, n);
      Sleep(kBlockSpacing);
      if (cancelReads.load() != 0) return kOk;  // the caller's time is up: keep what came
      // Zeroed so that nothing of the previous block's reply is left in it when this block's
      // status and values are read.
      reply.fill(0);
      // A link error returns at once. ReadSignalBlock's next pass then empties out and starts
      // again from lamp 0.
      if (int r = device_.Request(q, reply, kAxisBlockTimeoutMs); r != kOk) return r;
      if (reply[2] != kBlockDone) return kOk;  // a short axis, not an error
      const int count = ValuesInReply(reply);
      for (int i = 0; i < count; ++i) out.push_back(reply[kFirstValueByte + i]);
      // The loop advances by the lamps asked for, not by the values received, so a reply with
      // fewer values leaves out shorter than lampCount. Smooth treats such an axis as short.
      first += n;
    }
    return kOk;
  }
  // Lamps from start to the axis end, at most 55. With 130 lamps, start 110 gives 20 and start 130
  // gives 0. A single block gets neither the spacing pause nor the cancel check.
  const int n = std::min(kBlockLamps, lampCount - start);
  if (start < 0 || n <= 0) return kOk;  // nothing of the axis lies there
  PutLe16(q, 6, start);
  PutLe16(q, 8, n);
  if (int r = device_.Request(q, reply, kSingleBlockTimeoutMs); r != kOk) return r;
  if (reply[2] != kBlockDone) return kOk;
  const int count = ValuesInReply(reply);
  for (int i = 0; i < count; ++i) {
    // Values are stored at their lamp index while out already reaches it. Past its end they are
    // appended, which lands them at start+i only when out's size is exactly start+i.
    const auto at = static_cast<std::size_t>(start + i);
    const int v = reply[kFirstValueByte + i];
    if (at < out.size()) {
      out[at] = v;
    } else {
      out.push_back(v);
    }
  }
  return kOk;
}

// Puts the signal channel in byte 5 and the mode's scan code in byte 10. It then runs up to 42
// passes and stops at the first one that returns kOk. If every pass fails, the last link error is
// returned.
int SignalScan::ReadSignalBlock(int kind, int axis, int mode, int start, LampValues& out) {
  const int lampCount = LampCount(device_.Info(), axis);
  const ScanMode& m = ScanModeAt(mode);
  Report q = BuildRequest(kAppTarget, kGroupLamps, kSubScanBlock);
  q[5] = static_cast<std::uint8_t>(ScanChannel(kind, axis, mode));
  q[10] = static_cast<std::uint8_t>(m.scanCode);
  int result = kOk;
  for (int pass = 0; pass < kReadPasses; ++pass) {
    result = ReadPass(q, lampCount, start, out);
    if (result == kOk) break;
  }
  return result;
}

// Keeps eight frames per axis and moves each lamp to the eight-frame average when the lamp is
// close to it. For example, with threshold 40 and average 95: a value of 100 gives 4*5 = 20 < 40
// and becomes 95, while 120 gives 100 ≥ 40 and stays raw.
void SignalScan::Smooth(int axis, int lampCount, int threshold) {
  LampValues& v = values[axis];
  auto& h = history[axis];
  const std::size_t c = static_cast<std::size_t>(std::max(lampCount, 0));
  // Slots of the wrong size, which after a history reset is all eight, are seeded with the current
  // full frame. Eight copies of 100 then average 800/8 = 100, so the first frame is left as it is.
  for (auto& slot : h) {
    if (v.size() == c && slot.size() != v.size()) slot = v;
  }
  // Shifts toward slot 0, the oldest. A pair is only moved when both slots are full size, so a
  // short slot is never spread.
  for (std::size_t k = 0; k + 1 < h.size(); ++k) {
    if (h[k].size() == c && h[k + 1].size() == c) h[k] = h[k + 1];
  }
  // Even a short axis is stored as the newest frame. Its wrong size makes the next full frame seed
  // that slot again.
  h[7] = v;
  // A short axis (a pass ended early) is kept raw: averaging it over eight would only
  // shrink its values.
  if (v.size() != c) return;
  for (std::size_t i = 0; i < v.size(); ++i) {
    int sum = 0;
    for (const auto& slot : h) {
      if (slot.size() == v.size()) sum += slot[i];
    }
    // Always over eight frames, also while slots are missing.
    const int avg = sum / 8;
    // |value - avg| < threshold / 4, kept in integers.
    if (4 * std::abs(v[i] - avg) < threshold) {
      v[i] = avg;
      // The average replaces slot 7 as well, so later frames are averaged against smoothed values.
      h[7][i] = avg;
    }
  }
}

// Tracks per-lamp min and max in the process-wide state under its mutex. If the size of either
// axis differs from its window, both axes restart from the current values with the counter at 0.
// The window is published on the eighth call, counting the restart call, as max−min per lamp in
// this view's fluctuation.
void SignalScan::FluctuationStep() {
  detail::ScanSharedState& s = detail::SharedState();
  std::lock_guard lock(s.mutex);
  bool restart = false;
  for (int a = 0; a < 2; ++a) {
    if (s.fluctuationMin[a].size() != values[a].size() ||
        s.fluctuationMax[a].size() != values[a].size()) {
      restart = true;
    }
  }
  if (restart) {
    s.fluctuationMin = values;
    s.fluctuationMax = values;
    s.fluctuationCounter = 0;
  }
  for (int a = 0; a < 2; ++a) {
    for (std::size_t i = 0; i < values[a].size(); ++i) {
      s.fluctuationMax[a][i] = std::max(s.fluctuationMax[a][i], values[a][i]);
      s.fluctuationMin[a][i] = std::min(s.fluctuationMin[a][i], values[a][i]);
    }
  }
  if (s.fluctuationCounter++ != 7) return;
  for (int a = 0; a < 2; ++a) {
    fluctuation[a].clear();
    for (std::size_t i = 0; i < s.fluctuationMax[a].size(); ++i) {
      fluctuation[a].push_back(std::max(0, s.fluctuationMax[a][i] - s.fluctuationMin[a][i]));
    }
    // An empty axis keeps its old window. The size check at the next call then restarts both axes.
    if (!values[a].empty()) {
      s.fluctuationMin[a] = values[a];
      s.fluctuationMax[a] = values[a];
    }
  }
  s.fluctuationCounter = 0;
}

// Both axes are read only while showValue is 1, and a failed read returns false before anything
// else. Fluctuation runs on whatever values hold, even when they were not read in this call.
bool SignalScan::ReadValues() {
  const ScanSelection sel = ProcessScanSelection().Get();
  if (sel.showValue == 1) {
    if (ReadSignalBlock(kSignalValue, kAxisX, sel.mode, kWholeAxis, values[kAxisX]) != kOk) {
      return false;
    }
    if (ReadSignalBlock(kSignalValue, kAxisY, sel.mode, kWholeAxis, values[kAxisY]) != kOk) {
      return false;
    }
    // exchange(0) reads and clears in one step, so a mode change flagged between the test and the
    // clear is not lost.
    if (historyResetPending_.exchange(0) != 0) {
      for (auto& axis : history) {
        for (auto& slot : axis) slot.clear();
      }
    }
    if (smoothing == 1) {
      // One copy of the information, so both axes smooth with the same threshold.
      const DeviceInfo info = device_.Info();
      Smooth(kAxisX, info.xLampCount, info.signalThreshold);
      Smooth(kAxisY, info.yLampCount, info.signalThreshold);
    }
  }
  if (sel.showFluctuation == 1) FluctuationStep();
  return true;
}

// ScanTick counts powerCounter up after each cycle and sets it back to 0 once it has passed 15.
// With the counter in 0..16 and one view ticking, power is read in the two cycles of every 17
// where it is 15 or 16.
bool SignalScan::ReadPower() {
  if (ProcessScanSelection().showPower != 1) return true;
  {
    detail::ScanSharedState& s = detail::SharedState();
    std::lock_guard lock(s.mutex);
    if (s.powerCounter < 15) return true;
  }
  const int mode = ProcessScanSelection().mode;
  return ReadSignalBlock(kSignalPower, kAxisX, mode, kWholeAxis, power[kAxisX]) == kOk &&
         ReadSignalBlock(kSignalPower, kAxisY, mode, kWholeAxis, power[kAxisY]) == kOk;
}

// The counter passes 0..9 without reading, and the eleventh call reads and resets it. Each read
// takes one 55-lamp block at the shared position on each axis that reaches it. With X 130 and Y
// 80, the positions are 0, 55 and 110; at 110 only X is read, and the next step, 165, wraps to 0.
bool SignalScan::ReadStandard() {
  if (ProcessScanSelection().showStandard != 1) return true;
  detail::ScanSharedState& s = detail::SharedState();
  int position;
  {
    std::lock_guard lock(s.mutex);
    if (s.standardCounter++ < 10) return true;
    s.standardCounter = 0;
    position = s.standardPosition;
  }
  const DeviceInfo info = device_.Info();
  const int mode = ProcessScanSelection().mode;
  // A failed read returns before the position moves, so the same block is tried again at the next
  // read.
  if (position < info.xLampCount &&
      ReadSignalBlock(kSignalStandard, kAxisX, mode, position, standard[kAxisX]) != kOk) {
    return false;
  }
  if (position < info.yLampCount &&
      ReadSignalBlock(kSignalStandard, kAxisY, mode, position, standard[kAxisY]) != kOk) {
    return false;
  }
  position += kBlockLamps;
  if (position > std::max(info.xLampCount, info.yLampCount)) position = 0;
  // The lock is held only to store the position, not during the link requests.
  std::lock_guard lock(s.mutex);
  s.standardPosition = position;
  return true;
}

}  // namespace ostrel
