/*
 * Sends a whole table in a fixed order: the lock off, each zone's rectangle and then its keys, the
 * store, then the lock on again.
 */
#include "hotkeys/table_import.h"

#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_file.h"
#include "link/errors.h"

namespace ostrel {

TableImport WriteHotKeyTable(CTouchDevice& dev, int lock, const ZoneArray& zones,
                             const ComboArray& combos) {
  if (const int r = SetLock(dev, false); r != kOk) return {r, "the lock"};
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    int r = WriteZone(dev, n, zones[i]);
    // A zone's keys are sent only after its rectangle was written, and either failure names that
    // zone's section.
    if (r == kOk) r = WriteKeys(dev, n, combos[i]);
    if (r != kOk) return {r, ZoneSectionName(n)};
  }
  if (const int r = StoreZoneTable(dev, kStoreAfterWrites); r != kOk) return {r, "the store"};
  if (lock != 0) {
    if (const int r = SetLock(dev, true); r != kOk) return {r, "the lock"};
  }
  return {};
}

}  // namespace ostrel
