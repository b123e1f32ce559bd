// A key combination a hotkey zone sends: four keys, an index of 0 meaning "no key".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ostrel {

struct KeyEntry {
  std::int32_t index = 0;  // row in the key-name table; 0 = empty
  std::int32_t code = 0;   // key code the frame sends
  std::string name;        // display only, never sent or stored

  bool Empty() const { return index == 0; }
  // Same key for the frame: index and code (the name is only for display).
  bool SameKey(const KeyEntry& other) const { return index == other.index && code == other.code; }
};

inline constexpr std::size_t kKeysPerCombo = 4;

struct KeyCombo {
  std::array<KeyEntry, kKeysPerCombo> keys;  // Key1 .. Key4

  bool SameKeys(const KeyCombo& other) const {
    for (std::size_t i = 0; i < kKeysPerCombo; ++i) {
      if (!keys[i].SameKey(other.keys[i])) return false;
    }
    return true;
  }
};

}  // namespace ostrel
