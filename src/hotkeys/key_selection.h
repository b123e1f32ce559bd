// KeySelection: the key selection box without its window. It edits a copy of one zone's four
// keys: a slot (1 to 4) is made current, and a row picked from the key table goes into it.
#pragma once

#include <string>
#include <vector>

#include "link/key_combo.h"

namespace ostrel {

inline constexpr int kKeySlots = 4;

// One row of the box's list: "NO.", "Code" and "Key".
struct KeyListRow {
  std::string number;  // "%d"
  std::string code;    // "0x%02x"
  std::string name;
};
std::vector<KeyListRow> KeyListRows();

class KeySelection {
 public:
  // Each key's code and name are taken from the table row of its index, so a stored code
  // that differs from the table is corrected. A key whose index is not in the table is kept.
  explicit KeySelection(const KeyCombo& combo);

  // 1 to 4; 1 when the box opens.
  int CurrentSlot() const { return slot_; }
  void FocusSlot(int slot);
  // A double click on list row `row`; false (nothing changes) when no row was hit.
  bool PickRow(int row);
  // The name shown in slot 1 to 4.
  std::string SlotName(int slot) const;

  const KeyCombo& Combo() const { return combo_; }

 private:
  KeyCombo combo_;
  int slot_ = 1;
};

}  // namespace ostrel
