// KeyNameTable: the keys a hotkey may send. Row i has index i, the code that goes to the frame
// (USB HID keyboard usages; the modifier rows carry the modifier byte's bits) and the name
// shown to the user. Stored indexes are turned into names only through this table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/key_combo.h"

namespace ostrel {

struct KeyRow {
  std::int32_t index;
  std::int32_t code;
  const char* name;  // UTF-8, as written; KeyName gives it in the tool's language
};

inline constexpr int kKeyRowCount = 84;

// Every row, in index order; row 0 is the empty key.
const std::array<KeyRow, kKeyRowCount>& KeyNameTable();

// The name of row `index` in the tool's language; empty for an index outside the table (a file or
// frame may hold one).
std::string KeyName(std::int32_t index);

// The row's entry (index, code, name); the empty key for an index outside the table.
KeyEntry KeyFromRow(std::int32_t index);

// The names of a combination's keys: Key1's name when it is not empty, then " + " and the name
// of each later key that is not empty. So an empty Key1 leaves the text starting with " + ".
std::string ComboText(const KeyCombo& combo);

}  // namespace ostrel
