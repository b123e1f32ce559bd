/*
 * Holds the fixed key table and turns stored key indexes into names and entries. Every lookup
 * first checks the index with InTable and then reads kRows[index] directly, which the compile-time
 * check below keeps correct. Names pass through Tr, so they come out in the tool's language, and
 * ComboText joins a combination's names for display.
 */
#include "hotkeys/key_table.h"

#include "platform/ui_text.h"

namespace ostrel {

namespace {

// Codes repeat across rows (row 3 and row 15 both carry 0x04, row 4 and row 19 both carry 0x08),
// so a key is found by its index and never by its code.
constexpr std::array<KeyRow, kKeyRowCount> kRows{{
    {0, 0x00, ""},
    {1, 0x01, "Ctrl"},
    {2, 0x02, "Shift"},
    {3, 0x04, "Alt"},
    {4, 0x08, "Win"},
    {5, 0x1E, "1"},
    {6, 0x1F, "2"},
    {7, 0x20, "3"},
    {8, 0x21, "4"},
    {9, 0x22, "5"},
    {10, 0x23, "6"},
    {11, 0x24, "7"},
    {12, 0x25, "8"},
    {13, 0x26, "9"},
    {14, 0x27, "0"},
    {15, 0x04, "A"},
    {16, 0x05, "B"},
    {17, 0x06, "C"},
    {18, 0x07, "D"},
    {19, 0x08, "E"},
    {20, 0x09, "F"},
    {21, 0x0A, "G"},
    {22, 0x0B, "H"},
    {23, 0x0C, "I"},
    {24, 0x0D, "J"},
    {25, 0x0E, "K"},
    {26, 0x0F, "L"},
    {27, 0x10, "M"},
    {28, 0x11, "N"},
    {29, 0x12, "O"},
    {30, 0x13, "P"},
    {31, 0x14, "Q"},
    {32, 0x15, "R"},
    {33, 0x16, "S"},
    {34, 0x17, "T"},
    {35, 0x18, "U"},
    {36, 0x19, "V"},
    {37, 0x1A, "W"},
    {38, 0x1B, "X"},
    {39, 0x1C, "Y"},
    {40, 0x1D, "Z"},
    {41, 0x3A, "F1"},
    {42, 0x3B, "F2"},
    {43, 0x3C, "F3"},
    {44, 0x3D, "F4"},
    {45, 0x3E, "F5"},
    {46, 0x3F, "F6"},
    {47, 0x40, "F7"},
    {48, 0x41, "F8"},
    {49, 0x42, "F9"},
    {50, 0x43, "F10"},
    {51, 0x44, "F11"},
    {52, 0x45, "F12"},
    {53, 0x28, "Enter"},
    {54, 0x29, "Esc"},
    {55, 0x2A, "BackSpace"},
    {56, 0x2B, "Tab"},
    {57, 0x2C, "Space"},
    {58, 0x2D, "_ and -"},
    {59, 0x2E, "+ and ="},
    {60, 0x2F, "[ and {"},
    {61, 0x30, "] and }"},
    {62, 0x31, "\\ and |"},
    {63, 0x33, "; and :"},
    {64, 0x34, "' and \""},
    {65, 0x35, "` and ~"},
    {66, 0x36, ", and <"},
    {67, 0x37, ". and >"},
    {68, 0x38, "/ and ?"},
    {69, 0x39, "Caps Lock"},
    {70, 0x46, "PrtSc SysRq"},
    {71, 0x47, "Scroll Lock"},
    {72, 0x48, "Pause Break"},
    {73, 0x49, "Insert"},
    {74, 0x4A, "Home"},
    {75, 0x4B, "PageUp"},
    {76, 0x4C, "Delete"},
    {77, 0x4D, "End"},
    {78, 0x4E, OSTREL_TR("ostrel", "PageDwon")},  // the only name that reads differently
    {79, 0x4F, "Right"},
    {80, 0x50, "Left"},
    {81, 0x51, "Down"},
    {82, 0x52, "Up"},
    {83, 0x53, "Rbtn"},
}};

// Runs at compile time: a row out of order or a missing row fails the build, because every lookup
// takes kRows[index] to be the row whose index is index.
constexpr bool IndexesAreRowNumbers() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].index != static_cast<std::int32_t>(i)) return false;
  }
  return true;
}
static_assert(IndexesAreRowNumbers(), "a key row's index must be its row number");

// Negatives are refused before the cast to size_t, where -1 would become a huge position.
bool InTable(std::int32_t index) {
  return index >= 0 && index < kKeyRowCount;
}

}  // namespace

const std::array<KeyRow, kKeyRowCount>& KeyNameTable() {
  return kRows;
}

std::string KeyName(std::int32_t index) {
  // An index outside the table, such as -1 or 84, gives an empty name instead of a read past
  // kRows.
  return InTable(index) ? Tr(kRows[static_cast<std::size_t>(index)].name) : "";
}

KeyEntry KeyFromRow(std::int32_t index) {
  if (!InTable(index)) return KeyEntry{};
  const KeyRow& row = kRows[static_cast<std::size_t>(index)];
  // The code is taken from the table row, so an entry built here matches its row.
  return KeyEntry{row.index, row.code, Tr(row.name)};
}

std::string ComboText(const KeyCombo& combo) {
  std::string text;
  if (!combo.keys[0].Empty()) text = KeyName(combo.keys[0].index);
  for (std::size_t k = 1; k < kKeysPerCombo; ++k) {
    // A key that is not Empty but has an index outside the table still adds " + " with an empty
    // name: Key1 Ctrl and Key2 index 90 give "Ctrl + ".
    if (!combo.keys[k].Empty()) text += " + " + KeyName(combo.keys[k].index);
  }
  return text;
}

}  // namespace ostrel
