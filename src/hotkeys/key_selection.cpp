/*
 * Supplies the rows of the key list and a slot-by-slot key selection built from a combo. The
 * constructor refills each in-range index from the key table; FocusSlot picks a slot, counted from
 * 1, and PickRow puts a table row in that slot.
 */
#include "hotkeys/key_selection.h"

#include <cstdio>

#include "hotkeys/key_table.h"

namespace ostrel {

std::vector<KeyListRow> KeyListRows() {
  std::vector<KeyListRow> rows;
  rows.reserve(KeyNameTable().size());
  for (const KeyRow& r : KeyNameTable()) {
    char code[16];
    // Codes print as lower-case hex of at least two digits: 10 gives 0x0a.
    std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(r.code));
    rows.push_back({std::to_string(r.index), code, KeyName(r.index)});
  }
  return rows;
}

KeySelection::KeySelection(const KeyCombo& combo) : combo_(combo) {
  for (KeyEntry& key : combo_.keys) {
    // An out-of-range index keeps the combo's entry as it was given.
    if (key.index < 0 || key.index >= kKeyRowCount) continue;
    key = KeyFromRow(key.index);
  }
}

void KeySelection::FocusSlot(int slot) {
  if (slot >= 1 && slot <= kKeySlots) slot_ = slot;
}

bool KeySelection::PickRow(int row) {
  if (row < 0 || row >= kKeyRowCount) return false;
  combo_.keys[static_cast<std::size_t>(slot_ - 1)] = KeyFromRow(row);
  return true;
}

std::string KeySelection::SlotName(int slot) const {
  if (slot < 1 || slot > kKeySlots) return {};
  return combo_.keys[static_cast<std::size_t>(slot - 1)].name;
}

}  // namespace ostrel
