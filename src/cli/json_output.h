// JSON on standard output for --json. Texts from a frame may hold bytes that are not UTF-8
// (a served frame names its own device path); they are replaced instead of ending the program.
// The library escapes the C0 controls only; DEL and the C1 controls, which a terminal obeys as
// well, are escaped here, so the text is as safe to show as the tables.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

namespace ostrel::cli {

inline std::string JsonText(const nlohmann::json& doc) {
  const std::string raw = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(raw.size());
  char escape[8];
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    // Outside strings a dump is ASCII without DEL, so these bytes are inside strings.
    if (c == 0x7F) {
      out += "\\u007f";
    } else if (c == 0xC2 && i + 1 < raw.size() && static_cast<unsigned char>(raw[i + 1]) < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(raw[i + 1]));
      out += escape;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline void PrintJson(const nlohmann::json& doc) {
  std::printf("%s\n", JsonText(doc).c_str());
}

}  // namespace ostrel::cli
