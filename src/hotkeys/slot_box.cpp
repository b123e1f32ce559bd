/*
 * Maps the slot box's two columns onto zone numbers and formats each shown slot's line from a copy
 * of the page's combinations. Zone numbers outside 0 to 49 are ignored on writes and answered with
 * an empty combination on reads.
 */
#include "hotkeys/slot_box.h"

#include <cstdio>

#include "hotkeys/key_table.h"

namespace ostrel {

namespace {

bool IsZone(int zone) {
  return zone >= 0 && zone < kZoneCount;
}

}  // namespace

std::string SlotText(int number, const KeyCombo& combo) {
  char prefix[16];
  // Number 7 gives "07   ", and the combination's names follow directly.
  std::snprintf(prefix, sizeof prefix, "%02d   ", number);
  return prefix + ComboText(combo);
}

SlotBox::SlotBox(int left, int right, const ComboArray& combos)
    : left_(left), right_(right), combos_(combos) {}

std::optional<int> SlotBox::LeftSlotZone(int j) const {
  if (j < 0 || j >= kSlotsPerColumn || j >= left_ || !IsZone(j)) return std::nullopt;
  return j;
}

std::optional<int> SlotBox::RightSlotZone(int k) const {
  const int zone = left_ + k;
  // With left_ 30 and right_ 25, right slot 20 would be zone 50, so it is hidden.
  if (k < 0 || k >= kSlotsPerColumn || k >= right_ || !IsZone(zone)) return std::nullopt;
  return zone;
}

std::string SlotBox::LeftSlotText(int j) const {
  const std::optional<int> zone = LeftSlotZone(j);
  return zone ? SlotText(j + 1, ZoneCombo(*zone)) : std::string();
}

std::string SlotBox::RightSlotText(int k) const {
  const std::optional<int> zone = RightSlotZone(k);
  return zone ? SlotText(k + 1, ZoneCombo(*zone)) : std::string();
}

const KeyCombo& SlotBox::ZoneCombo(int zone) const {
  // Out-of-range zones get this static empty combination, so the returned reference stays valid
  // after the call.
  static const KeyCombo kNone;
  return IsZone(zone) ? combos_[static_cast<std::size_t>(zone)] : kNone;
}

void SlotBox::SetZoneCombo(int zone, const KeyCombo& combo) {
  if (IsZone(zone)) combos_[static_cast<std::size_t>(zone)] = combo;
}

}  // namespace ostrel
