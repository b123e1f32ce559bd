// Writing a whole hotkey table to the frame, as the import of a HotKey file does it: the lock
// off, every zone's rectangle and keys, the store, and the lock on again when the table has it.
#pragma once

#include <string>

#include "hotkeys/records.h"
#include "link/touch_device.h"

namespace ostrel {

struct TableImport {
  int error = 0;     // 0, or the error of the request that failed
  std::string step;  // what that request was for: "the lock", "NO.07", "the store"
};

// Stops at the first request that fails: a frame gone at one request is gone for the next,
// and every further request would only wait for it again.
TableImport WriteHotKeyTable(CTouchDevice& dev, int lock, const ZoneArray& zones,
                             const ComboArray& combos);

}  // namespace ostrel
