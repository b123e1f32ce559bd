/*
 * Builds 64-byte requests and reads replies for the frame's settings. BuildRequest zeroes a report
 * and sets target, group and sub-command; each builder then writes its fields at fixed offsets,
 * with integers and floats stored little-endian. Each operation pairs a builder with one of two
 * send paths. SendOnly returns only the link's error and accepts any reply. RequestDone, which
 * SendSetting and the reads use, also turns a "not done" status into ERR_REFUSED. The only shared
 * state is the on/off toggle, which every SendOnOffToggle flips and ResetOnOffToggle restores.
 */
#include "link/commands.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "link/errors.h"
#include "link/text_codec.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kMarkerA = 0xAA;
constexpr std::uint8_t kMarkerB = 0x55;

// The byte the next on/off toggle sends, starting at 1; being atomic, two senders racing still get
// alternating values.
std::atomic<int> onOffToggle{1};

// Least significant byte first: 0x12345678 at offset 5 gives r[5]=0x78, r[6]=0x56, r[7]=0x34,
// r[8]=0x12.
void PutLe32(Report& r, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The inverse of PutFloatLe: it gathers four little-endian bytes into a 32-bit pattern and copies
// that into a float with memcpy rather than a pointer cast.
float GetFloatLe(const Report& r, std::size_t at) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(r[at + i]) << (8 * i);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Clearing first means any byte the reply does not fill reads as 0 rather than as the previous
// reply's value.
int Send(CTouchDevice& dev, const Report& request, Report& reply) {
  reply.fill(0);
  return dev.Request(request, reply, kCommandTimeoutMs);
}

// Any reply status counts as success here, "not done" included; only a link error is returned.
int SendOnly(CTouchDevice& dev, const Report& request) {
  Report reply{};
  return Send(dev, request, reply);
}

int SendSetting(CTouchDevice& dev, const Report& request) {
  Report reply{};
  return RequestDone(dev, request, reply);
}

void PutFloatLe(Report& r, std::size_t at, float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

int RequestDone(CHidLink& link, const Report& request, Report& reply, std::uint32_t timeoutMs) {
  reply.fill(0);
  const int r = link.Request(request, reply, timeoutMs);
  if (r != kOk) return r;
  // Only byte 2 is examined, and every status other than kStatusNotDone counts as done.
  return reply[2] == kStatusNotDone ? ERR_REFUSED : kOk;
}

int RequestDone(CTouchDevice& dev, const Report& request, Report& reply, std::uint32_t timeoutMs) {
  return RequestDone(dev.Link(), request, reply, timeoutMs);
}

Report BuildRequest(std::uint8_t target, std::uint8_t group, std::uint8_t sub) {
  Report r{};
  r[0] = target;
  r[1] = group;
  r[2] = sub;
  return r;
}

Report BuildWriteUsbIds(std::uint32_t vendorId, std::uint32_t productId) {
  Report r = BuildRequest(kAppTarget, kGroupIdentity, 0x05);
  PutLe32(r, 5, vendorId);
  PutLe32(r, 9, productId);
  return r;
}

Report BuildWriteModelText(const std::u16string& text) {
  Report r = BuildRequest(kAppTarget, kGroupIdentity, 0x06);
  // A 70-unit text becomes n = 60, so r[3] = 60 and the text fills bytes 4..63, the last byte of
  // the report.
  const std::size_t n = std::min(text.size(), kMaxModelTextUnits);
  r[3] = static_cast<std::uint8_t>(n);
  // Only the low byte survives: U+00E9 is sent as 0xE9, but U+4E2D is sent as 0x2D.
  for (std::size_t i = 0; i < n; ++i) r[4 + i] = static_cast<std::uint8_t>(text[i] & 0xFF);
  return r;
}

Report BuildSetTouchMode(int mode, int lock) {
  Report r = BuildRequest(kAppTarget, kGroupTouch, 0x00);
  r[5] = static_cast<std::uint8_t>(mode);
  r[6] = static_cast<std::uint8_t>(lock);
  return r;
}

Report BuildRestartFrame() {
  Report r = BuildRequest(kAppTarget, kGroupSystem, 0x00);
  r[5] = 1;
  return r;
}

Report BuildOnOffToggle(int value) {
  Report r = BuildRequest(kAppTarget, kGroupLamps, 0x03);
  r[5] = static_cast<std::uint8_t>(value);
  return r;
}

Report BuildTouchEnable(int enable) {
  Report r = BuildRequest(kAppTarget, kGroupTouch, 0x08);
  // Any nonzero value is sent as 1, so 2 or -1 also switch touch on.
  r[5] = enable != 0 ? 1 : 0;
  return r;
}

Report BuildSetRotation(int rotation) {
  Report r = BuildRequest(kAppTarget, kGroupOrient, 0x00);
  r[3] = 0x02;
  r[5] = static_cast<std::uint8_t>(rotation);
  return r;
}

Report BuildSetReverse(int flag) {
  Report r = BuildRequest(kAppTarget, kGroupOrient, 0x05);
  r[5] = static_cast<std::uint8_t>(flag);
  return r;
}

Report BuildSetUartMode(int mode) {
  Report r = BuildRequest(kAppTarget, kGroupTouch, 0x16);
  r[5] = static_cast<std::uint8_t>(mode);
  return r;
}

Report BuildSetTouchWidths(float serialWidth, float usbWidth) {
  Report r = BuildRequest(kAppTarget, kGroupTouch, 0x1A);
  r[5] = kMarkerA;
  r[6] = kMarkerB;
  // The first width fills bytes 8..11 and the second fills 13..16, leaving byte 12 zero; the reply
  // reader uses the same offsets.
  PutFloatLe(r, 8, serialWidth);
  PutFloatLe(r, 13, usbWidth);
  return r;
}

int ReadReverseReply(const Report& reply) {
  // A reply with status 0x83 in byte 2 reads as 0, whatever byte 5 holds.
  return reply[2] == 0x83 ? 0 : reply[5];
}

void ReadTouchModeReply(const Report& reply, int& mode, int& lock, int& lockExtension) {
  mode = reply[5];
  if (reply[7] == kMarkerA && reply[8] == kMarkerB) {
    // Lock values 1..3 all become 1 and any other value becomes 0; without the AA 55 marker, lock
    // and lockExtension keep whatever the caller passed in.
    lock = (reply[6] >= 1 && reply[6] <= 3) ? 1 : 0;
    lockExtension = 1;
  }
}

void ReadTouchWidthsReply(const Report& reply, float& serialWidth, float& usbWidth) {
  if (reply[5] == kMarkerA && reply[6] == kMarkerB) {
    serialWidth = GetFloatLe(reply, 8);
    usbWidth = GetFloatLe(reply, 13);
  } else {
    serialWidth = 100.0f;
    usbWidth = 100.0f;
  }
}

int GetRotation(CTouchDevice& dev, int& rotation) {
  Report reply;
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupOrient, 0x02), reply);
  if (r == kOk) rotation = reply[5];
  return r;
}

int GetReverse(CTouchDevice& dev, int& flag) {
  Report reply;
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupOrient, 0x04), reply);
  // Callers rely on a defined value after a failure: the empty reply's byte 5.
  flag = r == kOk ? ReadReverseReply(reply) : 0;
  return r;
}

int GetTouchMode(CTouchDevice& dev, int& mode, int& lock, int& lockExtension) {
  Report reply;
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupTouch, 0x04), reply);
  if (r == kOk) ReadTouchModeReply(reply, mode, lock, lockExtension);
  return r;
}

int SetTouchMode(CTouchDevice& dev, int mode, int lock) {
  return SendOnly(dev, BuildSetTouchMode(mode, lock));
}

int GetTouchWidths(CTouchDevice& dev, float& serialWidth, float& usbWidth) {
  Report reply;
  // A frame without the widths answers "not done": that is its answer, no widths (100.0).
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupTouch, 0x19), reply);
  // A refusal is turned into success after the widths are read from it, so the caller sees 0 with
  // either real widths or 100.0 for both.
  if (r == kOk || r == ERR_REFUSED) ReadTouchWidthsReply(reply, serialWidth, usbWidth);
  return r == ERR_REFUSED ? kOk : r;
}

int SetRotation(CTouchDevice& dev, int rotation) {
  return SendSetting(dev, BuildSetRotation(rotation));
}

int SetReverse(CTouchDevice& dev, int flag) {
  return SendSetting(dev, BuildSetReverse(flag));
}

int GetUartMode(CTouchDevice& dev, int& mode) {
  Report reply;
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupTouch, 0x17), reply);
  if (r == kOk) mode = reply[5];
  return r;
}

int SetUartMode(CTouchDevice& dev, int mode) {
  return SendSetting(dev, BuildSetUartMode(mode));
}

int SetTouchWidths(CTouchDevice& dev, float serialWidth, float usbWidth) {
  return SendSetting(dev, BuildSetTouchWidths(serialWidth, usbWidth));
}

int SetTouchModeChecked(CTouchDevice& dev, int mode, int lock) {
  return SendSetting(dev, BuildSetTouchMode(mode, lock));
}

int WriteUsbIdsChecked(CTouchDevice& dev, std::uint32_t vendorId, std::uint32_t productId) {
  return SendSetting(dev, BuildWriteUsbIds(vendorId, productId));
}

int WriteUsbIds(CTouchDevice& dev, std::uint32_t vendorId, std::uint32_t productId) {
  return SendOnly(dev, BuildWriteUsbIds(vendorId, productId));
}

int WriteModelText(CTouchDevice& dev, const std::u16string& text) {
  return SendOnly(dev, BuildWriteModelText(text));
}

int WriteModelText(CTouchDevice& dev, const std::string& utf8) {
  return WriteModelText(dev, Utf8ToUtf16(utf8));
}

int RestartFrame(CTouchDevice& dev) {
  return SendOnly(dev, BuildRestartFrame());
}

int SetTouchEnable(CTouchDevice& dev, int enable) {
  return SendOnly(dev, BuildTouchEnable(enable));
}

int QueryTouchEnable(CTouchDevice& dev, int& enable) {
  Report reply;
  const int r = RequestDone(dev, BuildRequest(kAppTarget, kGroupTouch, 0x18), reply);
  // A reply whose status is not 0x98 leaves `enable` unchanged but still returns 0, so callers
  // must preset it.
  if (r == kOk && reply[2] == 0x98) enable = reply[5];
  return r;
}

int SendOnOffToggle(CTouchDevice& dev) {
  // fetch_xor returns the value from before the flip, so successive calls send 1, 0, 1, and so on.
  const int value = onOffToggle.fetch_xor(1);
  return SendOnly(dev, BuildOnOffToggle(value));
}

void ResetOnOffToggle() {
  // After this, the next SendOnOffToggle sends 1 again.
  onOffToggle.store(1);
}

}  // namespace ostrel
