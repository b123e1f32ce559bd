// HotKey files of any content: a text that is refused says why and leaves the table alone; a
// text that reads can be written over with what was read, and that reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "hotkeys/hotkey_file.h"

namespace {

bool SameTable(int lockA, const ostrel::ZoneArray& zonesA, const ostrel::ComboArray& combosA,
               int lockB, const ostrel::ZoneArray& zonesB, const ostrel::ComboArray& combosB) {
  if (lockA != lockB || zonesA != zonesB) return false;
  for (std::size_t n = 0; n < combosA.size(); ++n) {
    if (!combosA[n].SameKeys(combosB[n])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int lock = 7;
  ostrel::ZoneArray zones{};
  zones[3].TopLeftX = 1234;
  ostrel::ComboArray combos;  // default members; clang 14 fails on "{}" here
  const ostrel::ZoneArray zonesBefore = zones;
  std::string why;
  if (!ostrel::ParseHotKeyText(text, lock, zones, combos, why)) {
    if (why.empty() || lock != 7 || zones != zonesBefore) std::abort();
    return 0;
  }
  std::string out;
  if (!ostrel::FormatHotKeyText(text, lock, zones, combos, out)) std::abort();
  int lockAgain = 0;
  ostrel::ZoneArray zonesAgain{};
  ostrel::ComboArray combosAgain;
  if (!ostrel::ParseHotKeyText(out, lockAgain, zonesAgain, combosAgain, why)) std::abort();
  if (!SameTable(lock, zones, combos, lockAgain, zonesAgain, combosAgain)) std::abort();
  return 0;
}
