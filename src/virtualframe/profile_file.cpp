// JSON profile files: a base profile by name, then overrides, every key checked.
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/user_file.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

namespace {

using nlohmann::json;

// Far above any real profile; keeps a wrong path (a disc image, /dev/zero) out of memory.
constexpr std::size_t kMaxProfileFileSize = 1 << 20;

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Integers may be written as numbers or as strings ("0x1101", "42").
bool ReadInteger(const json& value, const std::string& key, long long min, long long max,
                 long long& out, std::string* error) {
  // Accepts a JSON integer, or a string read by std::stoll with base 0: "0x1101" is read as hex,
  // "42" as decimal, and a leading zero as octal ("010" is 8). Leading whitespace is skipped by
  // stoll, but the whole string must be used, so "42abc" (used = 2) fails. Throws from stoll, on
  // no digits or overflow, become failures, and a JSON float such as 1.5 fails. The range is
  // inclusive. `out` is written only on success.
  long long v = 0;
  if (value.is_number_integer()) {
    v = value.get<long long>();
  } else if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    std::size_t used = 0;
    bool ok = !s.empty();
    if (ok) {
      try {
        v = std::stoll(s, &used, 0);
      } catch (...) {
        ok = false;
      }
    }
    if (!ok || used != s.size()) {
      return Fail(error, key + ": \"" + s + "\" is not an integer");
    }
  } else {
    return Fail(error, key + ": expected an integer, got " + std::string(value.type_name()));
  }
  if (v < min || v > max) {
    return Fail(error, key + ": " + std::to_string(v) + " is out of range " + std::to_string(min) +
                           ".." + std::to_string(max));
  }
  out = v;
  return true;
}

// Bounds the value to 0..max of T, so a uint8_t field rejects 256 with "out of range 0..255". The
// cast at the end then cannot lose bits.
template <typename T>
bool ReadUnsigned(const json& value, const std::string& key, T& out, std::string* error) {
  long long v = 0;
  if (!ReadInteger(value, key, 0, static_cast<long long>(std::numeric_limits<T>::max()), v,
                   error)) {
    return false;
  }
  out = static_cast<T>(v);
  return true;
}

// Only JSON true and false are accepted; 0, 1 and "true" all fail.
bool ReadBool(const json& value, const std::string& key, bool& out, std::string* error) {
  if (!value.is_boolean()) {
    return Fail(error, key + ": expected true or false, got " + std::string(value.type_name()));
  }
  out = value.get<bool>();
  return true;
}

// Any JSON number, integer or floating, is accepted and narrowed to float.
bool ReadFloat(const json& value, const std::string& key, float& out, std::string* error) {
  if (!value.is_number()) {
    return Fail(error, key + ": expected a number, got " + std::string(value.type_name()));
  }
  out = value.get<float>();
  return true;
}

bool ReadString(const json& value, const std::string& key, std::string& out, std::string* error) {
  if (!value.is_string()) {
    return Fail(error, key + ": expected a string, got " + std::string(value.type_name()));
  }
  out = value.get<std::string>();
  return true;
}

// Four hexadecimal digits, high byte first: "4401" -> {0x44, 0x01}.
bool ReadBytePair(const json& value, const std::string& key, std::array<std::uint8_t, 2>& out,
                  std::string* error) {
  std::string s;
  if (!ReadString(value, key, s, error)) return false;
  // The digit check runs before stoul, so stoul can neither throw nor stop early; "0x12" fails
  // here because 'x' is not a digit.
  bool ok = s.size() == 4 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
  if (!ok) return Fail(error, key + ": expected four hexadecimal digits, got \"" + s + "\"");
  // "4401" gives 0x4401, then 0x44 >> 8 and & 0xFF split it into {0x44, 0x01}.
  unsigned long v = std::stoul(s, nullptr, 16);
  out = {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)};
  return true;
}

bool ReadBoards(const json& value, const std::string& key, std::vector<std::string>& out,
                std::string* error) {
  if (!value.is_array()) {
    return Fail(error,
                key + ": expected an array of board codes, got " + std::string(value.type_name()));
  }
  // Built in a local so a bad element leaves `out` as it was. Each error key carries the index,
  // such as "xBoards[2]". An empty array is accepted and empties the list.
  std::vector<std::string> boards;
  for (std::size_t i = 0; i < value.size(); ++i) {
    std::string code;
    if (!ReadString(value[i], key + "[" + std::to_string(i) + "]", code, error)) return false;
    boards.push_back(code);
  }
  out = std::move(boards);
  return true;
}

bool ReadLampInfo(const json& value, const std::string& key, std::array<std::uint8_t, 6>& out,
                  std::string* error) {
  // Needs exactly six entries, each 0..255 through ReadUnsigned on uint8_t.
  if (!value.is_array() || value.size() != out.size()) {
    return Fail(error, key + ": expected an array of six bytes (reply bytes 10..15)");
  }
  std::array<std::uint8_t, 6> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!ReadUnsigned(value[i], key + "[" + std::to_string(i) + "]", bytes[i], error)) {
      return false;
    }
  }
  out = bytes;
  return true;
}

template <std::size_t N>
bool ReadIntArray(const json& value, const std::string& key, long long min, long long max,
                  std::array<std::int32_t, N>& out, std::string* error) {
  // Needs exactly N entries. Each is range-checked before the int32 cast; the calibration callers
  // pass -32768..32767.
  if (!value.is_array() || value.size() != N) {
    return Fail(error, key + ": expected an array of " + std::to_string(N) + " integers");
  }
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    long long v = 0;
    if (!ReadInteger(value[i], key + "[" + std::to_string(i) + "]", min, max, v, error)) {
      return false;
    }
    values[i] = static_cast<std::int32_t>(v);
  }
  out = values;
  return true;
}

// Any length is accepted here, including empty, with each offset in -128..127. An empty list later
// makes MakeScanPlan fail for that axis.
bool ReadOffsets(const json& value, const std::string& key, std::vector<std::int8_t>& out,
                 std::string* error) {
  if (!value.is_array()) {
    return Fail(error,
                key + ": expected an array of lamp offsets, got " + std::string(value.type_name()));
  }
  std::vector<std::int8_t> offsets;
  for (std::size_t i = 0; i < value.size(); ++i) {
    long long v = 0;
    if (!ReadInteger(value[i], key + "[" + std::to_string(i) + "]", -128, 127, v, error)) {
      return false;
    }
    offsets.push_back(static_cast<std::int8_t>(v));
  }
  out = std::move(offsets);
  return true;
}

using Setter = std::function<bool(const json&, const std::string&, FrameProfile&, std::string*)>;

// Turns a member pointer into a Setter so the key tables map a name to a field without code per
// key. T is deduced from the field, so the accepted range follows the field's width.
template <typename T>
Setter U(T FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadUnsigned(v, k, p.*field, e);
  };
}
// Same as U but writes into the profile's nested `edge` settings.
template <typename T>
Setter EdgeU(T EdgeSettings::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadUnsigned(v, k, p.edge.*field, e);
  };
}
// B, F, S, Pair and Boards wrap the matching reader the same way, each for one field type.
Setter B(bool FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadBool(v, k, p.*field, e);
  };
}
Setter F(float FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadFloat(v, k, p.*field, e);
  };
}
Setter S(std::string FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadString(v, k, p.*field, e);
  };
}
Setter Pair(std::array<std::uint8_t, 2> FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadBytePair(v, k, p.*field, e);
  };
}
Setter Boards(std::vector<std::string> FrameProfile::*field) {
  return [field](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
    return ReadBoards(v, k, p.*field, e);
  };
}

// Built once, on the first call, as a function-local static. "checksumSuffix" is the one bool
// among the edge keys, so it gets its own lambda instead of EdgeU.
const std::map<std::string, Setter>& EdgeKeys() {
  static const std::map<std::string, Setter> keys = {
      {"xMang", EdgeU(&EdgeSettings::xMang)},
      {"yMang", EdgeU(&EdgeSettings::yMang)},
      {"xEdgeParamA", EdgeU(&EdgeSettings::xEdgeParamA)},
      {"yEdgeParamA", EdgeU(&EdgeSettings::yEdgeParamA)},
      {"xEdgeParamC", EdgeU(&EdgeSettings::xEdgeParamC)},
      {"yEdgeParamC", EdgeU(&EdgeSettings::yEdgeParamC)},
      {"xCutStart", EdgeU(&EdgeSettings::xCutStart)},
      {"xCutEnd", EdgeU(&EdgeSettings::xCutEnd)},
      {"yCutStart", EdgeU(&EdgeSettings::yCutStart)},
      {"yCutEnd", EdgeU(&EdgeSettings::yCutEnd)},
      {"xCornerStart", EdgeU(&EdgeSettings::xCornerStart)},
      {"xCornerEnd", EdgeU(&EdgeSettings::xCornerEnd)},
      {"yCornerStart", EdgeU(&EdgeSettings::yCornerStart)},
      {"yCornerEnd", EdgeU(&EdgeSettings::yCornerEnd)},
      {"checksumSuffix", [](const json& v, const std::string& k, FrameProfile& p,
                            std::string* e) { return ReadBool(v, k, p.edge.checksumSuffix, e); }},
      {"suffixByte5", EdgeU(&EdgeSettings::suffixByte5)},
      {"suffixByte7", EdgeU(&EdgeSettings::suffixByte7)},
  };
  return keys;
}

// Merges into the current edge settings: keys the file leaves out keep the base profile's values.
// A failure partway leaves earlier keys written, but only into ParseProfile's local profile, which
// is discarded on failure.
bool ApplyEdge(const json& value, const std::string& key, FrameProfile& p, std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  for (const auto& [name, item] : value.items()) {
    auto it = EdgeKeys().find(name);
    if (it == EdgeKeys().end()) return Fail(error, key + "." + name + ": unknown key");
    if (!it->second(item, key + "." + name, p, error)) return false;
  }
  return true;
}

bool ReadLampFault(const json& value, const std::string& key, LampFault& out, std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  // `f` starts from LampFault's defaults, and the lambdas capture it and `error` by reference.
  // Each known key writes its field, and an unknown one stops the read.
  LampFault f;
  const std::map<std::string, std::function<bool(const json&, const std::string&)>> fields = {
      {"axis",
       [&](const json& v, const std::string& k) { return ReadUnsigned(v, k, f.axis, error); }},
      {"side",
       [&](const json& v, const std::string& k) { return ReadUnsigned(v, k, f.side, error); }},
      {"firstLamp",
       [&](const json& v, const std::string& k) { return ReadUnsigned(v, k, f.firstLamp, error); }},
      {"lastLamp",
       [&](const json& v, const std::string& k) { return ReadUnsigned(v, k, f.lastLamp, error); }},
      {"level",
       [&](const json& v, const std::string& k) { return ReadUnsigned(v, k, f.level, error); }},
  };
  for (const auto& [name, item] : value.items()) {
    auto it = fields.find(name);
    if (it == fields.end()) return Fail(error, key + "." + name + ": unknown key");
    if (!it->second(item, key + "." + name)) return false;
  }
  // A range needs its place spelled out; only the level has a default (dead).
  for (const char* required : {"axis", "side", "firstLamp", "lastLamp"}) {
    // Presence is checked only after every key has been read, so a bad or unknown key is reported
    // before a missing one.
    if (!value.contains(required)) return Fail(error, key + "." + required + ": missing");
  }
  out = f;
  return true;
}

bool ReadBoardFault(const json& value, const std::string& key, BoardFault& out,
                    std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  // `f` is local, and `out` is written only once every key and the board check have passed.
  BoardFault f;
  for (const auto& [name, item] : value.items()) {
    const std::string k = key + "." + name;
    bool ok = true;
    if (name == "board") {
      std::uint32_t board = 0;
      // Fail returns false, so `board > 0 || Fail(...)` makes ok false with the "from 1" message
      // when the board is 0.
      ok = ReadUnsigned(item, k, board, error) && (board > 0 || Fail(error, k + ": from 1"));
      f.board = board;
    } else if (name == "unplugAtBlock") {
      std::uint32_t block = 0;
      ok = ReadUnsigned(item, k, block, error);
      f.unplugAtBlock = block;
    } else if (name == "refuseImage") {
      ok = ReadBool(item, k, f.refuseImage, error);
    } else if (name == "neverBoots") {
      ok = ReadBool(item, k, f.neverBoots, error);
    } else if (name == "bootsVersion") {
      std::array<std::uint8_t, 2> v{};
      ok = ReadBytePair(item, k, v, error);
      f.bootsVersion = v;
    } else if (name == "lamps") {
      if (!item.is_array()) {
        return Fail(error, k + ": expected an array of lamp ranges");
      }
      // Sized up front and filled in place. The loop stops at the first bad range, and the return
      // just after it fires.
      f.lamps.resize(item.size());
      for (std::size_t i = 0; ok && i < item.size(); ++i) {
        ok = ReadLampFault(item[i], k + "[" + std::to_string(i) + "]", f.lamps[i], error);
      }
    } else {
      return Fail(error, k + ": unknown key");
    }
    if (!ok) return false;
  }
  // Any board read from the file is at least 1, so a zero here can only be f's initial value, left
  // when no "board" key was given.
  if (f.board == 0) return Fail(error, key + ".board: missing");
  out = std::move(f);
  return true;
}

// Replaces the whole list instead of merging, so `[]` removes any board faults the base profile
// had.
bool ApplyBoardFaults(const json& value, const std::string& key, FrameProfile& p,
                      std::string* error) {
  if (!value.is_array()) {
    return Fail(error, key + ": expected an array, got " + std::string(value.type_name()));
  }
  std::vector<BoardFault> faults(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!ReadBoardFault(value[i], key + "[" + std::to_string(i) + "]", faults[i], error)) {
      return false;
    }
  }
  p.boardFaults = std::move(faults);
  return true;
}

bool ApplyLamps(const json& value, const std::string& key, FrameProfile& p, std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  // Edits a copy and writes it back only after every key succeeds. Keys the file leaves out keep
  // the base's values, while "faults", when given, replaces the whole list.
  LampConditions c = p.lamps;
  for (const auto& [name, item] : value.items()) {
    const std::string k = key + "." + name;
    // Every branch either sets `ok` or returns, so it is never read unset.
    bool ok;
    if (name == "faults") {
      if (!item.is_array()) {
        return Fail(error,
                    k + ": expected an array of lamp ranges, got " + std::string(item.type_name()));
      }
      std::vector<LampFault> faults(item.size());
      ok = true;
      for (std::size_t i = 0; ok && i < item.size(); ++i) {
        ok = ReadLampFault(item[i], k + "[" + std::to_string(i) + "]", faults[i], error);
      }
      if (ok) c.faults = std::move(faults);
    } else if (name == "xBlocked") {
      ok = ReadBool(item, k, c.xBlocked, error);
    } else if (name == "yBlocked") {
      ok = ReadBool(item, k, c.yBlocked, error);
    } else if (name == "channelFault") {
      ok = ReadUnsigned(item, k, c.channelFault, error);
    } else if (name == "noise") {
      ok = ReadUnsigned(item, k, c.noise, error);
    } else {
      return Fail(error, k + ": unknown key");
    }
    if (!ok) return false;
  }
  p.lamps = std::move(c);
  return true;
}

// One zone of "hotkeys.zones": {"zone": 3, "corners": [x1, y1, x2, y2], "keys": [[1, 1], [17,
// 6]], "enable": 1}; enable defaults to 1, keys to none.
bool ReadHotkeyZone(const json& value, const std::string& key, HotkeyTable& table,
                    std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  long long zone = 0;
  // "zone" is read before the other keys, in whatever order they appear, and must lie in
  // 0..kHotkeyZoneCount-1.
  if (!value.contains("zone")) return Fail(error, key + ".zone: missing");
  if (!ReadInteger(value["zone"], key + ".zone", 0, kHotkeyZoneCount - 1, zone, error)) {
    return false;
  }
  HotkeyZoneEntry z;
  z.enable = 1;
  for (const auto& [name, item] : value.items()) {
    const std::string k = key + "." + name;
    // Already read above; skipping it keeps the unknown-key branch from rejecting it.
    if (name == "zone") continue;
    if (name == "enable") {
      if (!ReadUnsigned(item, k, z.enable, error)) return false;
    } else if (name == "corners") {
      // The pointers give the JSON order x1, y1, x2, y2 onto the four corner fields, each
      // 0..65535.
      std::uint16_t* corners[] = {&z.topLeftX, &z.topLeftY, &z.bottomRightX, &z.bottomRightY};
      if (!item.is_array() || item.size() != 4) {
        return Fail(error, k + ": expected an array of four integers (x1, y1, x2, y2)");
      }
      for (std::size_t i = 0; i < 4; ++i) {
        if (!ReadUnsigned(item[i], k + "[" + std::to_string(i) + "]", *corners[i], error)) {
          return false;
        }
      }
    } else if (name == "keys") {
      // Holds at most z.keys.size() pairs. Key slots past the given ones keep HotkeyZoneEntry's
      // defaults.
      if (!item.is_array() || item.size() > z.keys.size()) {
        return Fail(error, k + ": expected up to four [index, code] pairs");
      }
      for (std::size_t i = 0; i < item.size(); ++i) {
        const std::string ki = k + "[" + std::to_string(i) + "]";
        if (!item[i].is_array() || item[i].size() != 2) {
          return Fail(error, ki + ": expected [index, code]");
        }
        if (!ReadUnsigned(item[i][0], ki + "[0]", z.keys[i].index, error) ||
            !ReadUnsigned(item[i][1], ki + "[1]", z.keys[i].code, error)) {
          return false;
        }
      }
    } else {
      return Fail(error, k + ": unknown key");
    }
  }
  // When two entries name the same zone, the later one overwrites the earlier.
  table.zones[static_cast<std::size_t>(zone)] = z;
  return true;
}

// "hotkeys": {"lock": 0, "zones": [...]}; the zones given are the whole table.
bool ApplyHotkeys(const json& value, const std::string& key, FrameProfile& p, std::string* error) {
  if (!value.is_object()) {
    return Fail(error, key + ": expected an object, got " + std::string(value.type_name()));
  }
  // Works on a copy and commits at the end, so a failure leaves p.hotkeys unchanged. Without
  // "zones" the base's zones stay.
  HotkeyTable table = p.hotkeys;
  for (const auto& [name, item] : value.items()) {
    const std::string k = key + "." + name;
    if (name == "lock") {
      long long lock = 0;
      // The lock is limited to 0 or 1 before the narrowing cast.
      if (!ReadInteger(item, k, 0, 1, lock, error)) return false;
      table.lock = static_cast<std::uint8_t>(lock);
    } else if (name == "zones") {
      if (!item.is_array() || item.size() > kHotkeyZoneCount) {
        return Fail(error, k + ": expected an array of at most 50 zones");
      }
      // Every slot is value-initialised before the listed zones are written, so a zone the file
      // omits is cleared instead of kept from the base.
      table.zones = {};
      for (std::size_t i = 0; i < item.size(); ++i) {
        if (!ReadHotkeyZone(item[i], k + "[" + std::to_string(i) + "]", table, error)) {
          return false;
        }
      }
    } else {
      return Fail(error, k + ": unknown key");
    }
  }
  p.hotkeys = table;
  return true;
}

const std::map<std::string, Setter>& ProfileKeys() {
  // Every top-level key a profile file may hold except "base", which ParseProfile handles first.
  // Each Setter writes into the profile in place.
  static const std::map<std::string, Setter> keys = {
      {"name", S(&FrameProfile::name)},
      {"vendorId", U(&FrameProfile::vendorId)},
      {"productId", U(&FrameProfile::productId)},
      {"releaseNumber", U(&FrameProfile::releaseNumber)},
      {"version", Pair(&FrameProfile::version)},
      {"versionSuffix", Pair(&FrameProfile::versionSuffix)},
      {"checksum", Pair(&FrameProfile::checksum)},
      {"maxPoints", U(&FrameProfile::maxPoints)},
      {"extraNumber", U(&FrameProfile::extraNumber)},
      {"wFlag", B(&FrameProfile::wFlag)},
      {"buildTime", S(&FrameProfile::buildTime)},
      {"factoryTime", S(&FrameProfile::factoryTime)},
      {"model", S(&FrameProfile::model)},
      {"xLampCount", U(&FrameProfile::xLampCount)},
      {"yLampCount", U(&FrameProfile::yLampCount)},
      {"lampInfo", [](const json& v, const std::string& k, FrameProfile& p,
                      std::string* e) { return ReadLampInfo(v, k, p.lampInfo, e); }},
      {"xBoards", Boards(&FrameProfile::xBoards)},
      {"yBoards", Boards(&FrameProfile::yBoards)},
      {"extendedLayout", B(&FrameProfile::extendedLayout)},
      {"lampInfoWord48", U(&FrameProfile::lampInfoWord48)},
      {"lampInfoWord50", U(&FrameProfile::lampInfoWord50)},
      {"edge", ApplyEdge},
      {"lamps", ApplyLamps},
      {"touchMode", U(&FrameProfile::touchMode)},
      {"touchLock", U(&FrameProfile::touchLock)},
      {"touchLockExtension", B(&FrameProfile::touchLockExtension)},
      {"rotation", U(&FrameProfile::rotation)},
      {"reverse", U(&FrameProfile::reverse)},
      {"touchWidths", B(&FrameProfile::touchWidths)},
      {"serialTouchWidth", F(&FrameProfile::serialTouchWidth)},
      {"usbTouchWidth", F(&FrameProfile::usbTouchWidth)},
      {"uartMode", U(&FrameProfile::uartMode)},
      {"calMode", U(&FrameProfile::calMode)},
      {"twoPointCal",
       [](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
         return ReadIntArray(v, k, -32768, 32767, p.twoPointCal, e);
       }},
      {"ninePointCal",
       [](const json& v, const std::string& k, FrameProfile& p, std::string* e) {
         return ReadIntArray(v, k, -32768, 32767, p.ninePointCal, e);
       }},
      {"xScanOffsets", [](const json& v, const std::string& k, FrameProfile& p,
                          std::string* e) { return ReadOffsets(v, k, p.xScanOffsets, e); }},
      {"yScanOffsets", [](const json& v, const std::string& k, FrameProfile& p,
                          std::string* e) { return ReadOffsets(v, k, p.yScanOffsets, e); }},
      {"rawScanNoise", U(&FrameProfile::rawScanNoise)},
      {"rawScanSeed", U(&FrameProfile::rawScanSeed)},
      {"refuseSettings", B(&FrameProfile::refuseSettings)},
      {"configSupport", U(&FrameProfile::configSupport)},
      {"pointCountCommands", B(&FrameProfile::pointCountCommands)},
      {"maxPointCount", U(&FrameProfile::maxPointCount)},
      {"loaderRelease", U(&FrameProfile::loaderRelease)},
      {"loaderVersion", U(&FrameProfile::loaderVersion)},
      {"stuckInLoader", B(&FrameProfile::stuckInLoader)},
      {"nextBoardAfterMs", U(&FrameProfile::nextBoardAfterMs)},
      {"boardFaults", ApplyBoardFaults},
      {"hotkeys", ApplyHotkeys},
  };
  return keys;
}

// `defaultName` names the profile when the file gives no "name"; empty: the base's name.
bool ParseProfile(const std::string& text, const std::string& defaultName, FrameProfile& out,
                  std::string* error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // Not only parse errors: a number too large for any type is an out-of-range error.
    return Fail(error, std::string("not valid JSON: ") + e.what());
  }
  if (!doc.is_object()) return Fail(error, "a profile must be a JSON object");

  // With no "base" key, overrides land on the built-in profile named "4401".
  std::string base = "4401";
  // Read before the main loop wherever it sits in the object, since every other key must be
  // applied on top of the base.
  if (auto it = doc.find("base"); it != doc.end()) {
    if (!ReadString(*it, "base", base, error)) return false;
  }
  FrameProfile profile;
  if (!BuiltInProfile(base, profile)) {
    return Fail(error, "base: unknown built-in profile \"" + base + "\"");
  }

  // Lamp words that carry the base's lamp totals go on carrying the totals the file sets.
  const bool wordsAreTotals =
      profile.lampInfoWord48 == profile.xLampCount && profile.lampInfoWord50 == profile.yLampCount;
  // The JSON object is iterated in key order. Each key is looked up and applied in turn, and the
  // first unknown key or bad value ends the parse.
  for (const auto& [key, value] : doc.items()) {
    if (key == "base") continue;
    auto it = ProfileKeys().find(key);
    if (it == ProfileKeys().end()) return Fail(error, key + ": unknown key");
    if (!it->second(value, key, profile, error)) return false;
  }
  // The HID release follows the firmware version unless the file sets it apart.
  if (doc.contains("version") && !doc.contains("releaseNumber")) {
    // Example: "version": "4401" gives {0x44, 0x01}, and (0x44 << 8) | 0x01 makes releaseNumber
    // 0x4401.
    profile.releaseNumber =
        static_cast<std::uint16_t>(profile.version[0] << 8 | profile.version[1]);
  }
  // Example: a base with 80 x lamps and lampInfoWord48 80, 60 y lamps and lampInfoWord50 60, whose
  // file sets xLampCount 100, ends with the words 100 and 60. Setting either word in the file
  // turns this off.
  if (wordsAreTotals && !doc.contains("lampInfoWord48") && !doc.contains("lampInfoWord50")) {
    profile.lampInfoWord48 = profile.xLampCount;
    profile.lampInfoWord50 = profile.yLampCount;
    // A layout that reaches the words' bytes leaves them out, as before.
    if (!LampWordsFit(profile)) {
      profile.lampInfoWord48 = 0;
      profile.lampInfoWord50 = 0;
    }
  }
  // The file's "name" wins, then `defaultName`, then the base profile's own name.
  if (!doc.contains("name") && !defaultName.empty()) profile.name = defaultName;
  // Validation sees the fully merged profile, so checks that span fields use final values, and
  // `out` is written only after it passes.
  if (!ValidateProfile(profile, error)) return false;
  out = std::move(profile);
  return true;
}

}  // namespace

bool ParseProfileJson(const std::string& text, FrameProfile& out, std::string* error) {
  // An empty default name keeps the file's "name", or else the base's.
  return ParseProfile(text, {}, out, error);
}

bool LoadProfileFile(const std::string& path, FrameProfile& out, std::string* error) {
  // The read is capped at kMaxProfileFileSize. Read errors are passed on as given, while parse
  // errors get the path in front, as in "a.json: xBoards[2]: expected a string, got number".
  const UserFile file = ReadUserFile(path, kMaxProfileFileSize);
  if (!file) return Fail(error, file.message);
  std::string detail;
  // The path doubles as the default name, so a file without "name" is named by its path.
  if (!ParseProfile(file.Text(), path, out, &detail)) return Fail(error, path + ": " + detail);
  return true;
}

}  // namespace ostrel::vf
