// The FD AB operations on the frame's hotkey table: zones, keys, the lock flag, the table
// store and the raw position reports. Each sends one request with the 400 ms time-out and
// returns 0 or the link's error; the reads also ERR_REFUSED when the frame answers "not done".
#pragma once

#include <cstdint>

#include "hotkeys/records.h"
#include "link/touch_device.h"

namespace ostrel {

inline constexpr std::uint8_t kGroupHotkeys = 0xAB;

// Values of StoreZoneTable: before the position calibration writes its zones, and after
// every batch of zone or key writes.
inline constexpr int kStoreBeforeCalibration = 0x00;
inline constexpr int kStoreAfterWrites = 0x01;

// Request builders; the zone number and key bytes are the low 8 bits of the values.
Report BuildWriteZone(int zone, const HotKeyZone& z);
Report BuildReadZone(int zone);
Report BuildStoreZoneTable(int flag);
Report BuildSetPositionReporting(bool on);
Report BuildSetLock(bool locked);
Report BuildReadLock();
Report BuildWriteKeys(int zone, const KeyCombo& combo);

// Reply readers. The combo takes index and code only; its names stay as they were.
void ReadZoneReply(const Report& reply, HotKeyZone& zone, KeyCombo& combo);
int ReadLockReply(const Report& reply);

// FD AB 0x00.
int WriteZone(CTouchDevice& dev, int zone, const HotKeyZone& z);
// FD AB 0x01. A failed or refused request yields a disabled zone with zero corners and four
// (0, 0) keys; only a reply that names the zone is taken.
int ReadZone(CTouchDevice& dev, int zone, HotKeyZone& z, KeyCombo& combo);
// FD AB 0x03.
int StoreZoneTable(CTouchDevice& dev, int flag);
// FD AB 0x04.
int SetPositionReporting(CTouchDevice& dev, bool on);
// FD AB 0x06.
int SetLock(CTouchDevice& dev, bool locked);
// FD AB 0x07: the lock, 0 unless the frame answered it (status 0x87); 0 on failure or refusal.
int ReadLock(CTouchDevice& dev, int& lock);
// FD AB 0x09.
int WriteKeys(CTouchDevice& dev, int zone, const KeyCombo& combo);

}  // namespace ostrel
