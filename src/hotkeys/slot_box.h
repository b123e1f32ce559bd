// SlotBox: the hotkey slot box without its window. It shows the keys of every zone of both
// columns, one line ("slot") per zone, 25 slots a column, and edits a copy of the page's 50
// combinations.
#pragma once

#include <optional>
#include <string>

#include "hotkeys/records.h"

namespace ostrel {

inline constexpr int kSlotsPerColumn = 25;

class SlotBox {
 public:
  SlotBox(int left, int right, const ComboArray& combos);

  // The zone a slot stands for, or none when the slot is hidden: left slot j is zone j (j < L),
  // right slot k is zone L + k (k < R), and only zones the frame has get a slot.
  std::optional<int> LeftSlotZone(int j) const;
  std::optional<int> RightSlotZone(int k) const;

  // "%02d   " with the slot's number (from 1), then the names of the zone's keys.
  std::string LeftSlotText(int j) const;
  std::string RightSlotText(int k) const;

  const KeyCombo& ZoneCombo(int zone) const;
  void SetZoneCombo(int zone, const KeyCombo& combo);

  const ComboArray& Combos() const { return combos_; }
  int Left() const { return left_; }
  int Right() const { return right_; }

 private:
  int left_;
  int right_;
  ComboArray combos_;
};

// The text of a slot numbered `number` showing `combo`.
std::string SlotText(int number, const KeyCombo& combo);

}  // namespace ostrel
