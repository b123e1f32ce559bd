// JSON on standard output for --json. Texts from a frame may hold bytes that are not UTF-8
// (a served frame names its own device path); they are replaced instead of ending the program.
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>

namespace ostrel::cli {

inline void PrintJson(const nlohmann::json& doc) {
  const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
}

}  // namespace ostrel::cli
