/*
 * Builds the FD A1 calibration requests, sends them through RequestDone and decodes the replies
 * into TwoPointCal and NinePointCal records. Each read is two requests: the calibration values
 * first, then the lamp-total request whose counts become the record's deviceId. Write and store
 * are separate requests, and the Commit helpers chain them. The calibration-view start and end
 * sequences send through dev.Request and ignore the replies. ReadCalViewFrame and
 * CloseCalViewOnFrame save and restore the touch mode around a view, and the text helpers format
 * records and identities for the page.
 */
#include "calibration/frame_ops.h"

#include <algorithm>
#include <cstdio>

#include "link/commands.h"
#include "link/errors.h"
#include "link/text_codec.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kGroupViewMarker = 0x04;
constexpr std::uint8_t kGroupScan = 0xA2;
constexpr std::uint8_t kScanSubOutput = 0x12;

// For requests whose reply holds nothing the caller needs; only the status comes back.
int SendOnly(CTouchDevice& dev, const Report& request) {
  Report reply{};
  return RequestDone(dev, request, reply);
}

// Writes the low 16 bits high byte first; e.g. 0x1234 puts 0x12 at `at` and 0x34 after it, and
// higher bits are dropped.
void PutBe16(Report& r, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  r[at] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(u & 0xFF);
}

std::int32_t GetBe16(const Report& r, std::size_t at) {
  // The bytes promote to int before the shift, so the result lies in 0..0xFFFF.
  return static_cast<std::int32_t>((r[at] << 8) | r[at + 1]);
}

// The deviceId from the lamp totals of FD A5 0x00.
int ReadCalDeviceId(CTouchDevice& dev, CalDeviceId& id) {
  Report reply{};
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupLamps, 0x00), reply);
  if (r != kOk) return r;
  // Bytes 6-7 and 8-9 are taken low byte first, unlike the big-endian calibration values.
  id = MakeCalDeviceId(reply[6] | (reply[7] << 8), reply[8] | (reply[9] << 8));
  return kOk;
}

std::string Hex(std::int32_t v) {
  char buf[16];
  // %X gives upper-case hex with no padding, e.g. 10 gives "A".
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(v));
  return buf;
}

std::string Pairs(const NinePointCal& rec, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    text += "(" + Hex(rec.points[i].x) + "," + Hex(rec.points[i].y) + ")";
  }
  return text;
}

}  // namespace

std::int32_t ClampCalValue(std::int64_t v) {
  // E.g. -3 gives 0 and 0x10004 gives 0xFFFF; taking int64 lets callers add offsets without int
  // overflow.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kCalValueMax));
}

Report BuildSetCalMode(int mode) {
  Report r = BuildRequest(kAppTarget, kGroupCalibration, kCalSubSetMode);
  r[5] = static_cast<std::uint8_t>(mode);
  return r;
}

Report BuildReadCal(int method) {
  Report r = BuildRequest(kAppTarget, kGroupCalibration, kCalSubRead);
  // Read and store put the method at byte 3, while set-mode puts the mode at byte 5.
  r[3] = static_cast<std::uint8_t>(method);
  return r;
}

Report BuildWriteTwoPointCal(const TwoPointCal& rec) {
  Report r = BuildRequest(kAppTarget, kGroupCalibration, kCalSubWrite);
  r[3] = CAL_MODE_TWO_POINT;
  // The frame keeps four corners: (x1,y1), (x2,y1), (x2,y2), (x1,y2).
  const std::int32_t corners[8] = {rec.x1, rec.y1, rec.x2, rec.y1, rec.x2, rec.y2, rec.x1, rec.y2};
  // Each value takes two bytes from kCalPointsAt, so the eight values fill bytes 6..21.
  for (std::size_t i = 0; i < 8; ++i) PutBe16(r, kCalPointsAt + 2 * i, corners[i]);
  return r;
}

Report BuildWriteNinePointCal(const NinePointCal& rec) {
  Report r = BuildRequest(kAppTarget, kGroupCalibration, kCalSubWrite);
  r[3] = CAL_MODE_NINE_POINT;
  for (std::size_t k = 0; k < rec.points.size(); ++k) {
    // Each point takes four bytes, x then y, from kCalPointsAt.
    PutBe16(r, kCalPointsAt + 4 * k, rec.points[k].x);
    PutBe16(r, kCalPointsAt + 4 * k + 2, rec.points[k].y);
  }
  return r;
}

Report BuildStoreCal(int method) {
  Report r = BuildRequest(kAppTarget, kGroupCalibration, kCalSubStore);
  r[3] = static_cast<std::uint8_t>(method);
  return r;
}

Report BuildResetCal() {
  return BuildRequest(kAppTarget, kGroupCalibration, kCalSubReset);
}

void ReadTwoPointReply(const Report& reply, TwoPointCal& rec) {
  // Of the four corners only the first and the third carry the record.
  rec.x1 = GetBe16(reply, 6);
  rec.y1 = GetBe16(reply, 8);
  // Offsets 14 and 16 are the third corner's x and y (6 + 2·4), the corner that carries x2 and y2.
  rec.x2 = GetBe16(reply, 14);
  rec.y2 = GetBe16(reply, 16);
}

void ReadNinePointReply(const Report& reply, NinePointCal& rec) {
  for (std::size_t k = 0; k < rec.points.size(); ++k) {
    rec.points[k].x = GetBe16(reply, kCalPointsAt + 4 * k);
    rec.points[k].y = GetBe16(reply, kCalPointsAt + 4 * k + 2);
  }
}

int GetCalMode(CTouchDevice& dev, int& mode) {
  Report reply;
  const int r =
      RequestDone(dev, BuildRequest(kAppTarget, kGroupCalibration, kCalSubGetMode), reply);
  // On failure the mode is reset rather than left as it was, so callers never see a stale mode.
  mode = r == kOk ? int{reply[5]} : int{CAL_MODE_NONE};
  return r;
}

int SetCalMode(CTouchDevice& dev, int mode) {
  return SendOnly(dev, BuildSetCalMode(mode));
}

int ReadTwoPointCal(CTouchDevice& dev, TwoPointCal& rec) {
  Report reply;
  if (const int r = RequestDone(dev, BuildReadCal(CAL_MODE_TWO_POINT), reply); r != kOk) return r;
  ReadTwoPointReply(reply, rec);
  // The identity request runs only after the values arrived, and its status becomes the function's
  // status.
  return ReadCalDeviceId(dev, rec.deviceId);
}

int ReadNinePointCal(CTouchDevice& dev, NinePointCal& rec) {
  Report reply;
  if (const int r = RequestDone(dev, BuildReadCal(CAL_MODE_NINE_POINT), reply); r != kOk) return r;
  ReadNinePointReply(reply, rec);
  return ReadCalDeviceId(dev, rec.deviceId);
}

int WriteTwoPointCal(CTouchDevice& dev, const TwoPointCal& rec) {
  return SendOnly(dev, BuildWriteTwoPointCal(rec));
}

int WriteNinePointCal(CTouchDevice& dev, const NinePointCal& rec) {
  return SendOnly(dev, BuildWriteNinePointCal(rec));
}

int StoreCal(CTouchDevice& dev, int method) {
  return SendOnly(dev, BuildStoreCal(method));
}

int ResetCal(CTouchDevice& dev) {
  return SendOnly(dev, BuildResetCal());
}

int CommitTwoPointCal(CTouchDevice& dev, const TwoPointCal& rec) {
  if (const int r = WriteTwoPointCal(dev, rec); r != kOk) return r;
  return StoreCal(dev, CAL_MODE_TWO_POINT);
}

int CommitNinePointCal(CTouchDevice& dev, const NinePointCal& rec) {
  if (const int r = WriteNinePointCal(dev, rec); r != kOk) return r;
  return StoreCal(dev, CAL_MODE_NINE_POINT);
}

Report BuildCalViewMarker(bool starting) {
  return BuildRequest(kAppTarget, kGroupViewMarker, starting ? 0x00 : 0x01);
}

Report BuildCalViewScanMode(bool starting) {
  Report r = BuildRequest(kAppTarget, kGroupScan, kScanSubOutput);
  r[5] = starting ? 0 : 1;
  return r;
}

void SendCalViewStart(CTouchDevice& dev) {
  Report reply{};
  // Both requests go out even when the first fails, since neither status nor reply is examined.
  dev.Request(BuildCalViewMarker(true), reply, kCommandTimeoutMs);
  dev.Request(BuildCalViewScanMode(true), reply, kCommandTimeoutMs);
}

void SendCalViewEnd(CTouchDevice& dev) {
  Report reply{};
  dev.Request(BuildCalViewMarker(false), reply, kCommandTimeoutMs);
  dev.Request(BuildCalViewScanMode(false), reply, kCommandTimeoutMs);
}

void ReadCalViewFrame(CTouchDevice& dev, CalViewFrame& frame, bool keepSavedMode) {
  frame.rotation = 0;  // the empty reply's byte 5 when the read fails
  GetRotation(dev, frame.rotation);
  GetReverse(dev, frame.reverse);
  // On a restart the mode saved at the first open is kept, since reading now would save the view's
  // own mode.
  if (keepSavedMode) return;
  int mode = 0, lock = 0, extension = 0;
  if (GetTouchMode(dev, mode, lock, extension) == kOk) {
    frame.savedTouchMode = mode;
    // Without the extension no lock is reported, so 0 is saved in its place.
    frame.savedTouchLock = extension != 0 ? lock : 0;
    frame.touchModeKnown = true;
  }
}

void CloseCalViewOnFrame(CTouchDevice& dev, const CalViewFrame& frame) {
  // The lock goes back too: sending 0 would leave a locked frame unlocked by a calibration.
  if (frame.touchModeKnown) SetTouchMode(dev, frame.savedTouchMode, frame.savedTouchLock);
  SendCalViewEnd(dev);
}

CalDeviceId MakeCalDeviceId(int xLamps, int yLamps) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d-%d", xLamps, yLamps);
  CalDeviceId id{};
  // Room for the text and its NUL; the lamp totals are 16-bit, so it always fits.
  for (std::size_t i = 0; i + 1 < id.size() && buf[i] != '\0'; ++i) {
    // Each ASCII byte widens to one UTF-16 unit; e.g. 32 and 24 lamps give "32-24".
    id[i] = static_cast<char16_t>(buf[i]);
  }
  return id;
}

std::string CalDeviceIdText(const CalDeviceId& id) {
  std::string text;
  for (std::size_t i = 0; i < id.size() && id[i] != u'\0'; ++i) {
    char32_t c = id[i];
    // A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 0x1F600,
    // and the loop then skips the low unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < id.size() && id[i + 1] >= 0xDC00 &&
        id[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (id[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(text, c);
  }
  return text;
}

bool CalDeviceIdEmpty(const CalDeviceId& id) {
  // Only the first unit is checked, so an identity that starts with NUL counts as empty.
  return id[0] == u'\0';
}

std::string TwoPointCalText(const TwoPointCal& rec) {
  return Hex(rec.x1) + "-" + Hex(rec.y1) + "-" + Hex(rec.x2) + "-" + Hex(rec.y2);
}

std::string NinePointCalFirstLine(const NinePointCal& rec) {
  return Pairs(rec, 0, 4);
}

std::string NinePointCalSecondLine(const NinePointCal& rec) {
  return Pairs(rec, 4, 9);
}

}  // namespace ostrel
