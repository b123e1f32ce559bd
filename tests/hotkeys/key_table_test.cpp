/*
 * Tests the key-name table, the text built from a key combo, the four-slot key selection and the
 * slot box that lays out two columns of zone combos. Combo() builds each fixture from table row
 * indexes through KeyFromRow, so codes and names always come from KeyNameTable rather than from
 * the test. The tests then compare codes, names and formatted texts against literal expectations.
 * The slot-box cases check which zone each left or right slot maps to when the counts run past the
 * slots of a column or past the zone table.
 */
#include "hotkeys/key_table.h"

#include <gtest/gtest.h>

#include <set>

#include "hotkeys/key_selection.h"
#include "hotkeys/slot_box.h"

namespace ostrel {
namespace {

// Fills keys[0], keys[1], … in the order given, so it takes at most as many indexes as a combo has
// keys. Keys it does not fill keep their default, empty value.
KeyCombo Combo(std::initializer_list<int> indexes) {
  KeyCombo c;
  std::size_t i = 0;
  for (int index : indexes) c.keys[i++] = KeyFromRow(index);
  return c;
}

// Spot-checks rows from each group of the table: the empty row 0, the four modifiers with
// single-bit codes, digits, letters, function keys and the named keys up to row 83.
TEST(KeyNameTable, RowsAndCodes) {
  struct Case {
    int index;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {0, 0x00, ""},
      {1, 0x01, "Ctrl"},
      {2, 0x02, "Shift"},
      {3, 0x04, "Alt"},
      {4, 0x08, "Win"},
      {5, 0x1E, "1"},
      {13, 0x26, "9"},
      {14, 0x27, "0"},
      {15, 0x04, "A"},
      {40, 0x1D, "Z"},
      {41, 0x3A, "F1"},
      {52, 0x45, "F12"},
      {53, 0x28, "Enter"},
      {57, 0x2C, "Space"},
      {62, 0x31, "\\ and |"},
      {63, 0x33, "; and :"},
      {64, 0x34, "' and \""},
      {69, 0x39, "Caps Lock"},
      {70, 0x46, "PrtSc SysRq"},
      {78, 0x4E, "PageDwon"},
      {82, 0x52, "Up"},
      {83, 0x53, "Rbtn"},
  };
  const auto& table = KeyNameTable();
  // 84 rows, indexes 0 to 83. The loop checks that each row's index equals its position.
  ASSERT_EQ(table.size(), 84u);
  for (const Case& k : cases) {
    const KeyRow& row = table[static_cast<std::size_t>(k.index)];
    EXPECT_EQ(row.index, k.index);
    EXPECT_EQ(row.code, k.code) << k.index;
    EXPECT_STREQ(row.name, k.name) << k.index;
  }
  // Letters, digits and function keys run in steps of one; no code but the empty key's repeats
  // among the keys (the modifiers are bits of their own byte), and 0x32 is not used.
  for (int i = 15; i <= 40; ++i) EXPECT_EQ(table[i].code, 0x04 + (i - 15));
  for (int i = 5; i <= 13; ++i) EXPECT_EQ(table[i].code, 0x1E + (i - 5));
  for (int i = 41; i <= 52; ++i) EXPECT_EQ(table[i].code, 0x3A + (i - 41));
  // The check starts at row 5 to skip the empty row and the modifiers. Their codes 0x01 to 0x08
  // would clash with key codes such as 0x04 for 'A' at row 15.
  std::set<int> codes;
  for (int i = 5; i < 84; ++i) EXPECT_TRUE(codes.insert(table[i].code).second) << i;
  EXPECT_EQ(codes.count(0x32), 0u);
}

// KeyName and KeyFromRow accept any int. An index outside rows 0 to 83, negative or large, gives
// an empty name and an empty key, not an error.
TEST(KeyNameTable, NamesOnlyForRowsOfTheTable) {
  EXPECT_EQ(KeyName(17), "C");
  for (int outside : {-1, 84, 255, 100000}) {
    EXPECT_EQ(KeyName(outside), "") << outside;
    EXPECT_TRUE(KeyFromRow(outside).Empty()) << outside;
  }
}

// The expected texts show the rule: the first key always gives a part, an empty name when it is
// empty. Later empty keys are left out, so {57, 0, 41} gives 'Space + F1' and {0, 0, 0, 83} gives
// ' + Rbtn'. An all-empty combo gives an empty string.
TEST(KeyNameTable, ComboTexts) {
  struct Case {
    KeyCombo combo;
    const char* text;
  };
  const Case cases[] = {
      {Combo({1, 17}), "Ctrl + C"},
      {Combo({0, 15}), " + A"},
      {Combo({1, 2, 3, 54}), "Ctrl + Shift + Alt + Esc"},
      {Combo({0, 0, 0, 83}), " + Rbtn"},
      {Combo({57, 0, 41}), "Space + F1"},
      {KeyCombo{}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(ComboText(k.combo), k.text);

  // Overwriting the stored name shows that ComboText looks each key up by its index and never
  // reads its name field.
  KeyCombo wrongName = Combo({1, 17});
  wrongName.keys[0].name = "stale";
  EXPECT_EQ(ComboText(wrongName), "Ctrl + C") << "names come from the table, by index";
}

// Opening a selection corrects each key whose index is a table row to that row's code. Keys with
// an index outside the table are kept as they are. Slot 1 is current at start. Slots are numbered
// 1 to 4 while Combo().keys is 0-based, so SlotName(2) reads keys[1].
TEST(KeySelection, OpensOnTheTableRowsOfTheIndexes) {
  KeyCombo stored;
  stored.keys[0] = {15, 0, ""};      // code lost: corrected to 0x04
  stored.keys[1] = {1, 0x77, "x"};   // wrong code and name
  stored.keys[3] = {200, 9, "odd"};  // not in the table: left as it is
  KeySelection box(stored);
  EXPECT_EQ(box.CurrentSlot(), 1);
  EXPECT_EQ(box.SlotName(1), "A");
  EXPECT_EQ(box.Combo().keys[0].code, 0x04);
  EXPECT_EQ(box.Combo().keys[1].code, 0x01);
  EXPECT_EQ(box.SlotName(2), "Ctrl");
  EXPECT_TRUE(box.Combo().keys[2].Empty());
  EXPECT_EQ(box.Combo().keys[3].index, 200);
  EXPECT_EQ(box.Combo().keys[3].code, 9);
}

// Slot 3 is focused, so PickRow(53) writes keys[2]. Combo() shows the new code 0x28 and
// SlotName(3) shows the new name.
TEST(KeySelection, PickingARowFillsTheCurrentSlot) {
  KeySelection box(Combo({1, 17, 5}));
  box.FocusSlot(3);
  ASSERT_TRUE(box.PickRow(53));
  EXPECT_EQ(box.Combo().keys[2].index, 53);
  EXPECT_EQ(box.Combo().keys[2].code, 0x28);
  EXPECT_EQ(box.SlotName(3), "Enter");

  box.FocusSlot(1);
  ASSERT_TRUE(box.PickRow(0));
  EXPECT_TRUE(box.Combo().keys[0].Empty()) << "row 0 empties the slot";
  EXPECT_EQ(box.SlotName(1), "");

  // Rows outside 0 to 83 are refused with false and change no slot.
  for (int miss : {-1, 84}) EXPECT_FALSE(box.PickRow(miss));
  // Slot 5 is not focused and slot 1 stays current, so the checks below still read slot 1.
  box.FocusSlot(5);
  EXPECT_EQ(box.CurrentSlot(), 1) << "there are four slots";
  EXPECT_EQ(box.Combo().keys[1].index, 17) << "other slots untouched";
}

// There is one list row per table row. The number is decimal text and the code is two hex digits
// with a 0x prefix, as rows 15 and 83 show.
TEST(KeySelection, ListRows) {
  const std::vector<KeyListRow> rows = KeyListRows();
  ASSERT_EQ(rows.size(), 84u);
  EXPECT_EQ(rows[0].number, "0");
  EXPECT_EQ(rows[0].code, "0x00");
  EXPECT_EQ(rows[15].code, "0x04");
  EXPECT_EQ(rows[83].number, "83");
  EXPECT_EQ(rows[83].code, "0x53");
  EXPECT_EQ(rows[83].name, "Rbtn");
}

// SlotBox(left, right, combos) puts zones 0 onward in the left column and zones from number `left`
// onward in the right one. With 17 and 17, right slot 0 is zone 17 and right slot 16 is zone 33. A
// slot text is the 1-based slot number in two digits, three spaces and the combo text.
TEST(SlotBox, SlotsAndTheirZones) {
  ComboArray combos{};
  combos[2] = Combo({1, 17});
  combos[17] = Combo({0, 15});
  const SlotBox box(17, 17, combos);
  EXPECT_EQ(box.LeftSlotText(2), "03   Ctrl + C");
  EXPECT_EQ(box.RightSlotText(0), "01    + A") << "right slot 0 is zone L";
  EXPECT_EQ(box.LeftSlotText(0), "01   ");
  for (int hidden : {17, 24}) {
    EXPECT_FALSE(box.LeftSlotZone(hidden)) << hidden;
    EXPECT_FALSE(box.RightSlotZone(hidden)) << hidden;
  }
  EXPECT_EQ(box.RightSlotZone(16), 33);
}

// Each case records the last slot with a zone in each column and the zone of the last right slot.
// Example: with 49 and 49 the right column starts at zone 49, so only right slot 0 gets a zone,
// because the next one would be zone 50. With 30 and 20, left slots stop at 24 and right slots 0
// to 19 give zones 30 to 49.
TEST(SlotBox, CountsBeyondTheColumnsOrTheTable) {
  struct Case {
    int left, right;
    int lastLeftSlot;   // -1: none
    int lastRightSlot;  // -1: none
    int lastRightZone;
  };
  const Case cases[] = {
      {30, 20, 24, 19, 49},                       // zones 25..29 have no slot
      {25, 25, 24, 24, 49}, {49, 49, 24, 0, 49},  // right slots would pass zone 49
      {0, 50, -1, 24, 24},  {50, 0, 24, -1, -1},
  };
  for (const Case& k : cases) {
    const SlotBox box(k.left, k.right, ComboArray{});
    int lastLeft = -1, lastRight = -1, lastZone = -1;
    for (int j = 0; j < kSlotsPerColumn; ++j) {
      if (box.LeftSlotZone(j)) lastLeft = j;
      if (auto z = box.RightSlotZone(j)) {
        lastRight = j;
        lastZone = *z;
      }
    }
    EXPECT_EQ(lastLeft, k.lastLeftSlot) << k.left << "/" << k.right;
    EXPECT_EQ(lastRight, k.lastRightSlot) << k.left << "/" << k.right;
    EXPECT_EQ(lastZone, k.lastRightZone) << k.left << "/" << k.right;
  }
}

// The box edits its own copy. SetZoneCombo changes only the box's combos, and the caller's array
// still reads 'Ctrl + C'. Zone 50 lies outside the table, so setting it changes nothing.
TEST(SlotBox, EditsItsOwnCopy) {
  ComboArray page{};
  page[4] = Combo({1, 17});
  SlotBox box(17, 17, page);
  box.SetZoneCombo(4, Combo({2, 18}));
  box.SetZoneCombo(50, Combo({3}));  // no such zone: ignored
  EXPECT_EQ(box.LeftSlotText(4), "05   Shift + D");
  EXPECT_EQ(ComboText(page[4]), "Ctrl + C");
  EXPECT_EQ(ComboText(box.Combos()[4]), "Shift + D");
}

}  // namespace
}  // namespace ostrel
