// The product name and version the windows show.
#pragma once

namespace ostrel::ui {

inline constexpr const char* kProductName = "Brenvik";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 19;
inline constexpr int kVersionBuild = 2003;

}  // namespace ostrel::ui
