// The frame's last pass or fail verdict on the lamp signals, shared by the link's reader
// thread (unsolicited reports), the views' workers (poll, clear, weak-lamp check) and the
// drawing; and the texts and lamp locations a verdict is shown with.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "link/device_info.h"
#include "platform/ui_text.h"

namespace ostrel {

class CHidLink;

// Verdict codes.
inline constexpr int kVerdictNone = -1;
inline constexpr int kVerdictPass = 0;
inline constexpr int kVerdictLampRange = 1;    // a lamp range is abnormal
inline constexpr int kVerdictWeakLamps = 2;    // too many weak lamps (host check)
inline constexpr int kVerdictSignalBlock = 3;  // signal block on an axis
inline constexpr int kVerdictObjectBlock = 4;  // screen object block
inline constexpr int kVerdictChannel1 = 5;     // 5, 6, 7: channel 1, 2, 3 abnormal
inline constexpr int kVerdictChannel3 = 7;

struct SignalVerdict {
  int code = kVerdictNone;
  int axis = 0;       // 0 = X, 1 = Y (codes 1 and 3)
  int side = 0;       // 0 = sender (emitter) side, otherwise receiver side (code 1)
  int firstLamp = 0;  // 0-based, inclusive (code 1)
  int lastLamp = 0;

  bool operator==(const SignalVerdict&) const = default;
};

// The five fields replaced and read as one snapshot, so a reader never sees the code of
// one verdict with the lamp range of another.
class SharedSignalVerdict {
 public:
  SignalVerdict Get() const;
  void Set(const SignalVerdict& v);
  void SetCode(int code);
  // Sets the code only while it is still `expected`, so a check made on one verdict cannot
  // overwrite a newer one that arrived meanwhile. True when it was set.
  bool SetCodeIf(int expected, int code);
  int Code() const;

 private:
  mutable std::mutex mutex_;
  SignalVerdict verdict_;
};

SharedSignalVerdict& ProcessSignalVerdict();

// Fixed texts.
inline constexpr const char* kPassText = OSTREL_TR("ostrel", "PASS√");
inline constexpr const char* kFailMark = OSTREL_TR("ostrel", "NG×");
inline constexpr const char* kXSignalBlockText = OSTREL_TR("ostrel", "X signal block error");
inline constexpr const char* kYSignalBlockText = OSTREL_TR("ostrel", "Y signal block error");
inline constexpr const char* kObjectBlockText = OSTREL_TR("ostrel", "Screen object block");
inline constexpr const char* kChannelTexts[3] = {OSTREL_TR("ostrel", "通道1信号异常"),
                                                 OSTREL_TR("ostrel", "通道2信号异常"),
                                                 OSTREL_TR("ostrel", "通道3信号异常")};

// A lamp's board (1-based) and its lamp on that board (1-based).
struct LampPosition {
  int board = 0;
  int lamp = 0;
  bool operator==(const LampPosition&) const = default;
};

// `LocateLamp`: lamp n (counted from 1) on the given per-board counts; past the last board
// the result is (number of boards + 1, 0).
LampPosition LocateLamp(const std::vector<int>& boards, int n);
// The same on the axis's boards of `info` (xBoards for 0, yBoards otherwise).
LampPosition LocateLamp(const DeviceInfo& info, int axis, int n);

// `VerdictText` of a code-1 verdict, e.g. "X_R Board-2(7-9 Lamp)".
std::string VerdictText(const SignalVerdict& v, const DeviceInfo& info);

// "X signal block error" or "Y signal block error".
const char* SignalBlockText(int axis);

// The verdict line of the bar chart: "PASS√" for 0, the detail texts for 1, 3..7, empty for
// the others (code 2 shows only the fail mark).
std::string BarChartVerdictLine(const SignalVerdict& v, const DeviceInfo& info);
// The detail line under the device check's mark: codes 1, 3 and 4 only, else empty.
std::string DeviceCheckVerdictDetail(const SignalVerdict& v, const DeviceInfo& info);

// Installs `SignalStatusHandler` on the link: it stores the five values of an unsolicited
// verdict report into `verdict` and does nothing else. Stays installed for the link's life.
void InstallSignalStatusHandler(CHidLink& link,
                                SharedSignalVerdict& verdict = ProcessSignalVerdict());

}  // namespace ostrel
