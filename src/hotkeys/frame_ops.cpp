/*
 * Builds and sends the hotkey group's requests and decodes their replies. Each builder starts from
 * a request to the app target for the hotkey group with one sub-command, then places its fields at
 * fixed byte offsets, two-byte values low byte first. The device calls pair a builder with Send,
 * or with RequestDone for the two reads, whose replies the matching reader decodes. Writes drop
 * the reply and return only the link's result.
 */
#include "hotkeys/frame_ops.h"

#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kReadLockDone = 0x87;

std::uint8_t Low8(int v) {
  return static_cast<std::uint8_t>(v & 0xFF);
}

// Low byte first: 0x1234 at offset 8 puts 0x34 in byte 8 and 0x12 in byte 9.
void PutLe16(Report& r, std::size_t at, std::uint16_t v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t Le16(const Report& r, std::size_t at) {
  return static_cast<std::uint16_t>(r[at] | (r[at + 1] << 8));
}

Report Request(std::uint8_t sub) {
  return BuildRequest(kAppTarget, kGroupHotkeys, sub);
}

Report WithByte5(std::uint8_t sub, int value) {
  Report r = Request(sub);
  r[5] = Low8(value);
  return r;
}

// Clears the reply first, so bytes the device leaves unwritten read as zero.
int Send(CTouchDevice& dev, const Report& request, Report& reply) {
  reply.fill(0);
  return dev.Request(request, reply, kCommandTimeoutMs);
}

int SendOnly(CTouchDevice& dev, const Report& request) {
  Report reply{};
  return Send(dev, request, reply);
}

}  // namespace

// Byte 5 holds 0x01, byte 6 the zone, byte 7 the enable flag and bytes 8 to 15 the four corners,
// the offsets ReadZoneReply reads back.
Report BuildWriteZone(int zone, const HotKeyZone& z) {
  Report r = Request(0x00);
  r[5] = 0x01;
  r[6] = Low8(zone);
  r[7] = z.enable;
  PutLe16(r, 8, z.TopLeftX);
  PutLe16(r, 10, z.TopLeftY);
  PutLe16(r, 12, z.BottomRightX);
  PutLe16(r, 14, z.BottomRightY);
  return r;
}

Report BuildReadZone(int zone) {
  return WithByte5(0x01, zone);
}

Report BuildStoreZoneTable(int flag) {
  return WithByte5(0x03, flag);
}

Report BuildSetPositionReporting(bool on) {
  return WithByte5(0x04, on ? 1 : 0);
}

Report BuildSetLock(bool locked) {
  return WithByte5(0x06, locked ? 1 : 0);
}

Report BuildReadLock() {
  return Request(0x07);
}

// The zone goes in byte 5, and each key takes a pair from byte 7 on, index then code, so key k
// sits at bytes 7+2k and 8+2k.
Report BuildWriteKeys(int zone, const KeyCombo& combo) {
  Report r = WithByte5(0x09, zone);
  for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
    r[7 + 2 * k] = Low8(combo.keys[k].index);
    r[8 + 2 * k] = Low8(combo.keys[k].code);
  }
  return r;
}

// The keys start at byte 16 here, after the corners, and not at byte 7 as in the write request.
void ReadZoneReply(const Report& reply, HotKeyZone& zone, KeyCombo& combo) {
  zone.enable = reply[7];
  zone.TopLeftX = Le16(reply, 8);
  zone.TopLeftY = Le16(reply, 10);
  zone.BottomRightX = Le16(reply, 12);
  zone.BottomRightY = Le16(reply, 14);
  for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
    combo.keys[k].index = reply[16 + 2 * k];
    combo.keys[k].code = reply[17 + 2 * k];
  }
}

// Byte 5 counts only when byte 2 holds the done status; any other status reads as unlocked.
int ReadLockReply(const Report& reply) {
  return reply[2] == kReadLockDone ? reply[5] : 0;
}

int WriteZone(CTouchDevice& dev, int zone, const HotKeyZone& z) {
  return SendOnly(dev, BuildWriteZone(zone, z));
}

int ReadZone(CTouchDevice& dev, int zone, HotKeyZone& z, KeyCombo& combo) {
  Report reply{};
  const int r = RequestDone(dev, BuildReadZone(zone), reply);
  // A failed or refused request leaves the cleared reply: a disabled zone with empty keys.
  if (r != kOk) reply.fill(0);
  ReadZoneReply(reply, z, combo);
  return r;
}

int StoreZoneTable(CTouchDevice& dev, int flag) {
  return SendOnly(dev, BuildStoreZoneTable(flag));
}

int SetPositionReporting(CTouchDevice& dev, bool on) {
  return SendOnly(dev, BuildSetPositionReporting(on));
}

int SetLock(CTouchDevice& dev, bool locked) {
  return SendOnly(dev, BuildSetLock(locked));
}

int ReadLock(CTouchDevice& dev, int& lock) {
  Report reply{};
  const int r = RequestDone(dev, BuildReadLock(), reply);
  lock = r == kOk ? ReadLockReply(reply) : 0;
  return r;
}

int WriteKeys(CTouchDevice& dev, int zone, const KeyCombo& combo) {
  return SendOnly(dev, BuildWriteKeys(zone, combo));
}

}  // namespace ostrel
