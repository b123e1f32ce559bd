#include "hotkeys/hotkey_file.h"

// Only narrow text is handled, so the wide-character converters are left out; Debian's header
// keeps the template bodies behind SI_IMPLEMENTATION, so they are compiled here.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "hotkeys/file_io.h"
#include "link/text_codec.h"
#include "platform/user_file.h"
#include "platform/whole_file.h"

namespace ostrel {

namespace {

constexpr const char* kLockSection = "LOCK";
constexpr const char* kLockKey = "LOCK";
constexpr const char* kEnableKey = "Enable";
constexpr const char* kCornerKeys[] = {"TopLeftX", "TopLeftY", "BottomRightX", "BottomRightY"};
constexpr const char* kIndexKeys[] = {"Key1_index", "Key2_index", "Key3_index", "Key4_index"};
constexpr const char* kCodeKeys[] = {"Key1_code", "Key2_code", "Key3_code", "Key4_code"};

constexpr const char* kNotHotKeyFile =
    "not a HotKey file (it has no [LOCK] section and no zone section [NO.00] to [NO.49])";

// CSimpleIniA folds ASCII case in section and key names (CSimpleIniCaseA would not), and
// repeated keys are looked up as Windows does: the first one counts.
void Configure(CSimpleIniA& ini) {
  ini.SetMultiKey(true);
  ini.SetSpaces(false);
}

// The integer of a profile value as Windows reads it: an optional sign and the leading decimal
// digits; anything else reads as 0. Wider values keep their low 32 bits.
std::int32_t ProfileInt(const char* value) {
  if (value == nullptr) return 0;
  std::string v = value;
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  std::size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  std::uint64_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');  // wraps like the 32-bit original
  }
  auto low = static_cast<std::uint32_t>(n);
  if (negative) low = 0U - low;
  return static_cast<std::int32_t>(low);
}

std::int32_t Get(const CSimpleIniA& ini, const std::string& section, const char* key) {
  return ProfileInt(ini.GetValue(section.c_str(), key, nullptr));
}

void Put(CSimpleIniA& ini, const std::string& section, const char* key, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", value);
  ini.SetValue(section.c_str(), key, text, nullptr, true);
}

bool IsHotKeyFile(const CSimpleIniA& ini) {
  if (ini.GetSection(kLockSection) != nullptr) return true;
  for (int zone = 0; zone < kZoneCount; ++zone) {
    if (ini.GetSection(ZoneSectionName(zone).c_str()) != nullptr) return true;
  }
  return false;
}

bool HasCrlf(const std::string& text) {
  return text.find("\r\n") != std::string::npos;
}

std::string WithCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The file's text, as UTF-8 when it was saved as UTF-16. A NUL byte ends the text for the INI
// reader, which would then drop every zone after it without a word: such a file is refused.
bool FileText(const std::string& bytes, std::string& text, TextFileForm& form, std::string& why) {
  if (!DecodeTextFile(bytes, text, form, why)) return false;
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(nul), '\n');
    why = "not a HotKey file (a NUL byte on line " + std::to_string(line) +
          "; a text file holds none)";
    return false;
  }
  return true;
}

}  // namespace

std::string ZoneSectionName(int zone) {
  char name[16];
  std::snprintf(name, sizeof name, "NO.%02d", zone);
  return name;
}

bool FormatHotKeyText(const std::string& existing, int lock, const ZoneArray& zones,
                      const ComboArray& combos, std::string& out) {
  std::string text;
  TextFileForm form = TextFileForm::kBytes;
  std::string why;
  if (!FileText(existing, text, form, why)) return false;
  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(text) < 0) return false;
  Put(ini, kLockSection, kLockKey, lock);
  for (int zone = 0; zone < kZoneCount; ++zone) {
    const std::string section = ZoneSectionName(zone);
    const HotKeyZone& z = zones[static_cast<std::size_t>(zone)];
    const KeyCombo& c = combos[static_cast<std::size_t>(zone)];
    Put(ini, section, kEnableKey, z.enable);
    const std::uint16_t corners[] = {z.TopLeftX, z.TopLeftY, z.BottomRightX, z.BottomRightY};
    for (std::size_t i = 0; i < 4; ++i) Put(ini, section, kCornerKeys[i], corners[i]);
    for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
      Put(ini, section, kIndexKeys[k], c.keys[k].index);
      Put(ini, section, kCodeKeys[k], c.keys[k].code);
    }
  }
  std::string saved;
  // A file that came with a UTF-8 signature keeps it, a UTF-16 one its form; so do their CRLF
  // line ends.
  if (ini.Save(saved, ini.IsUnicode()) < 0) return false;
  out = EncodeTextFile(HasCrlf(text) ? WithCrlf(saved) : saved, form);
  return true;
}

bool ParseHotKeyText(const std::string& bytes, int& lock, ZoneArray& zones, ComboArray& combos,
                     std::string& why) {
  std::string text;
  TextFileForm form = TextFileForm::kBytes;
  if (!FileText(bytes, text, form, why)) return false;
  CSimpleIniA ini;
  Configure(ini);
  if (ini.LoadData(text) < 0) {
    why = "cannot be read as an INI file";
    return false;
  }
  if (!IsHotKeyFile(ini)) {
    why = kNotHotKeyFile;
    return false;
  }
  lock = Get(ini, kLockSection, kLockKey);
  for (int zone = 0; zone < kZoneCount; ++zone) {
    const std::string section = ZoneSectionName(zone);
    HotKeyZone& z = zones[static_cast<std::size_t>(zone)];
    KeyCombo& c = combos[static_cast<std::size_t>(zone)];
    z.enable = static_cast<std::uint8_t>(Get(ini, section, kEnableKey) & 0xFF);
    std::uint16_t* corners[] = {&z.TopLeftX, &z.TopLeftY, &z.BottomRightX, &z.BottomRightY};
    for (std::size_t i = 0; i < 4; ++i) {
      *corners[i] = static_cast<std::uint16_t>(Get(ini, section, kCornerKeys[i]) & 0xFFFF);
    }
    for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
      c.keys[k].index = Get(ini, section, kIndexKeys[k]);
      c.keys[k].code = Get(ini, section, kCodeKeys[k]);
    }
  }
  return true;
}

bool SaveHotKeyFile(const std::string& path, int lock, const ZoneArray& zones,
                    const ComboArray& combos, std::string& error) {
  std::string existing;
  if (PathExists(path)) {
    const UserFile file = ReadUserFile(path, kMaxHotKeyFileBytes);
    if (!file) {
      // What cannot be read cannot be kept: the file stays as it is.
      error = file.message;
      return false;
    }
    existing = file.Text();
  }
  std::string text;
  if (!FormatHotKeyText(existing, lock, zones, combos, text)) {
    error = path + ": cannot be read as an INI file";
    return false;
  }
  return WriteFileWhole(path, text, error);
}

bool LoadHotKeyFile(const std::string& path, int& lock, ZoneArray& zones, ComboArray& combos,
                    std::string& error) {
  const UserFile file = ReadUserFile(path, kMaxHotKeyFileBytes);
  if (!file) {
    error = file.message;
    return false;
  }
  const std::string text = file.Text();
  int newLock = 0;
  ZoneArray newZones{};
  ComboArray newCombos = combos;  // the names stay as they were
  std::string why;
  if (!ParseHotKeyText(text, newLock, newZones, newCombos, why)) {
    error = path + ": " + why;
    return false;
  }
  lock = newLock;
  zones = newZones;
  combos = newCombos;
  return true;
}

}  // namespace ostrel
