// The frame's calibration operations (command group FD A1) on CTouchDevice, the requests the
// calibration views send around a run, and the display forms of the records. Each operation
// returns 0 or the link's error of its first failing request; a frame that answers "not done"
// gives ERR_REFUSED, so no refused write is taken as done and no refused read as data.
#pragma once

#include <cstdint>
#include <string>

#include "calibration/records.h"
#include "transport/report.h"

namespace ostrel {

class CTouchDevice;

inline constexpr std::uint8_t kGroupCalibration = 0xA1;

// Sub-commands of FD A1.
inline constexpr std::uint8_t kCalSubWrite = 0x01;
inline constexpr std::uint8_t kCalSubStore = 0x02;
inline constexpr std::uint8_t kCalSubRead = 0x03;
inline constexpr std::uint8_t kCalSubReset = 0x04;
inline constexpr std::uint8_t kCalSubGetMode = 0x05;
inline constexpr std::uint8_t kCalSubSetMode = 0x06;

// Where the points start in the read reply and the write request (big-endian 16-bit values).
inline constexpr std::size_t kCalPointsAt = 6;

// The frame holds each calibration value as an unsigned 16-bit number: a correction or a trim
// stops at 0 and at 0xFFFF instead of wrapping round to the other end.
inline constexpr std::int32_t kCalValueMax = 0xFFFF;
std::int32_t ClampCalValue(std::int64_t v);

// Request builders (byte-exact layouts).
Report BuildSetCalMode(int mode);
Report BuildReadCal(int method);
Report BuildWriteTwoPointCal(const TwoPointCal& rec);
Report BuildWriteNinePointCal(const NinePointCal& rec);
Report BuildStoreCal(int method);
Report BuildResetCal();

// Reply readers: the values of a read reply into the record (its deviceId untouched).
void ReadTwoPointReply(const Report& reply, TwoPointCal& rec);
void ReadNinePointReply(const Report& reply, NinePointCal& rec);

// FD A1 0x05. `mode` is reply byte 5, 0 when the request failed.
int GetCalMode(CTouchDevice& dev, int& mode);
// FD A1 0x06 with byte 5 = mode.
int SetCalMode(CTouchDevice& dev, int mode);
// FD A1 0x03 (method 1), then FD A5 0x00 for the deviceId. When the second request fails its
// code is returned with the values already in `rec`.
int ReadTwoPointCal(CTouchDevice& dev, TwoPointCal& rec);
int ReadNinePointCal(CTouchDevice& dev, NinePointCal& rec);
// FD A1 0x01: the low 16 bits of each value, high byte first.
int WriteTwoPointCal(CTouchDevice& dev, const TwoPointCal& rec);
int WriteNinePointCal(CTouchDevice& dev, const NinePointCal& rec);
// FD A1 0x02: makes what was written permanent.
int StoreCal(CTouchDevice& dev, int method);
// FD A1 0x04.
int ResetCal(CTouchDevice& dev);
// Write, and only when that succeeded, store.
int CommitTwoPointCal(CTouchDevice& dev, const TwoPointCal& rec);
int CommitNinePointCal(CTouchDevice& dev, const NinePointCal& rec);

// FD 04 with byte 2 = 0x00 and FD A2 0x12 with byte 5 = 0 when a calibration view starts;
// 0x01 and 1 when it closes. Replies are not examined.
Report BuildCalViewMarker(bool starting);
Report BuildCalViewScanMode(bool starting);
void SendCalViewStart(CTouchDevice& dev);
void SendCalViewEnd(CTouchDevice& dev);

// What a calibration view reads of the frame as it opens, and the touch mode it puts back.
struct CalViewFrame {
  int rotation = 0;
  int reverse = 0;
  int savedTouchMode = 0;
  int savedTouchLock = 0;  // the lock that goes back with the mode (0 without the extension)
  // A mode was read in some run: until then there is nothing to put back at the end.
  bool touchModeKnown = false;
};

// Reads rotation and reverse and, unless `keepSavedMode` (a restart of a shown view, whose
// frame is already switched), the touch mode to restore.
void ReadCalViewFrame(CTouchDevice& dev, CalViewFrame& frame, bool keepSavedMode);
// Puts the saved touch mode back, with its lock, and ends the view's scan mode.
void CloseCalViewOnFrame(CTouchDevice& dev, const CalViewFrame& frame);

// The identity text "%d-%d" of the lamp totals.
CalDeviceId MakeCalDeviceId(int xLamps, int yLamps);
// The text up to its NUL as UTF-8 (a lone surrogate shows as U+FFFD).
std::string CalDeviceIdText(const CalDeviceId& id);
bool CalDeviceIdEmpty(const CalDeviceId& id);

// "%0x-%0x-%0x-%0x" of x1, y1, x2, y2 in upper case.
std::string TwoPointCalText(const TwoPointCal& rec);
// "(%0x,%0x)" pairs in upper case: P0..P3 on the first line, P4..P8 on the second.
std::string NinePointCalFirstLine(const NinePointCal& rec);
std::string NinePointCalSecondLine(const NinePointCal& rec);

}  // namespace ostrel
