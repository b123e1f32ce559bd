/*
 * Implements the shared verdict, whose every access takes its mutex, plus the single process-wide
 * instance and the texts a verdict is shown with. VerdictText turns a 0-based lamp range into
 * board and lamp numbers through LocateLamp, which walks the per-board counts. BarChartVerdictLine
 * and DeviceCheckVerdictDetail choose their text by code. The link's handler writes whole verdicts
 * into the shared one.
 */
#include "diagnostics/signal_verdict.h"

#include <cstdio>

#include "link/hid_link.h"
#include "platform/ui_text.h"

namespace ostrel {

SignalVerdict SharedSignalVerdict::Get() const {
  std::lock_guard lock(mutex_);
  return verdict_;
}

void SharedSignalVerdict::Set(const SignalVerdict& v) {
  std::lock_guard lock(mutex_);
  verdict_ = v;
}

void SharedSignalVerdict::SetCode(int code) {
  std::lock_guard lock(mutex_);
  verdict_.code = code;
}

bool SharedSignalVerdict::SetCodeIf(int expected, int code) {
  std::lock_guard lock(mutex_);
  if (verdict_.code != expected) return false;
  verdict_.code = code;
  return true;
}

int SharedSignalVerdict::Code() const {
  std::lock_guard lock(mutex_);
  return verdict_.code;
}

SharedSignalVerdict& ProcessSignalVerdict() {
  static SharedSignalVerdict verdict;
  return verdict;
}

// Subtracts each board's count until n fits. With boards {64, 64}, n = 70 gives 70-64 = 6 on board
// 2, so the result is {2, 6}. n = 64 gives {1, 64}, and n = 130 gives {3, 0}. An n of 0 or below
// returns {1, n}.
LampPosition LocateLamp(const std::vector<int>& boards, int n) {
  int board = 1;
  for (int count : boards) {
    if (n - count <= 0) return {board, n};
    n -= count;
    ++board;
  }
  return {static_cast<int>(boards.size()) + 1, 0};
}

LampPosition LocateLamp(const DeviceInfo& info, int axis, int n) {
  return LocateLamp(axis == 0 ? info.xBoards : info.yBoards, n);
}

std::string VerdictText(const SignalVerdict& v, const DeviceInfo& info) {
  std::string text = v.axis == 0 ? "X" : "Y";
  text += v.side == 0 ? "_S " : "_R ";
  // The +1 turns the 0-based firstLamp into LocateLamp's count from 1.
  LampPosition start = LocateLamp(info, v.axis, v.firstLamp + 1);
  if (start.lamp == 0) start.lamp = 1;  // beyond the last board: its board number, lamp 1
  if (v.firstLamp == v.lastLamp) {
    return text + TrFormat(OSTREL_TR("ostrel", "Board-%1(%2 Lamp)"),
                           {std::to_string(start.board), std::to_string(start.lamp)});
  }
  // The end lamp is counted on the start's board. With boards {64, 64}, firstLamp 69 and lastLamp
  // 71 give start {2, 6}, so the text is "Board-2(6-8 Lamp)".
  return text + TrFormat(OSTREL_TR("ostrel", "Board-%1(%2-%3 Lamp)"),
                         {std::to_string(start.board), std::to_string(start.lamp),
                          std::to_string(start.lamp + v.lastLamp - v.firstLamp)});
}

const char* SignalBlockText(int axis) {
  return axis == 0 ? kXSignalBlockText : kYSignalBlockText;
}

std::string BarChartVerdictLine(const SignalVerdict& v, const DeviceInfo& info) {
  switch (v.code) {
    case kVerdictPass:
      return kPassText;
    case kVerdictLampRange:
    case kVerdictSignalBlock:
    case kVerdictObjectBlock:
      return DeviceCheckVerdictDetail(v, info);
    default:
      // Codes 5, 6 and 7 index kChannelTexts 0, 1 and 2.
      if (v.code >= kVerdictChannel1 && v.code <= kVerdictChannel3) {
        return kChannelTexts[v.code - kVerdictChannel1];
      }
      return {};
  }
}

std::string DeviceCheckVerdictDetail(const SignalVerdict& v, const DeviceInfo& info) {
  switch (v.code) {
    case kVerdictLampRange:
      return VerdictText(v, info);
    case kVerdictSignalBlock:
      return SignalBlockText(v.axis);
    case kVerdictObjectBlock:
      return kObjectBlockText;
    default:
      return {};
  }
}

void InstallSignalStatusHandler(CHidLink& link, SharedSignalVerdict& verdict) {
  // The handler keeps a reference to `verdict`, so that object must live as long as the handler
  // stays installed.
  link.SetSignalStatusHandler([&verdict](int code, int axis, int side, int first, int last) {
    verdict.Set({code, axis, side, first, last});
  });
}

}  // namespace ostrel
