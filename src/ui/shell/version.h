// The product name and version the windows show.
#pragma once

#include "ostrel_version.h"

namespace ostrel::ui {

inline constexpr const char* kProductName = "Brenvik";

}  // namespace ostrel::ui
