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
};

struct KeyCombo {
  std::array<KeyEntry, 4> keys;  // Key1 .. Key4
};

}  // namespace ostrel
