// The touch extraction the simulation page and `ostrel simulate` run.
#pragma once

#include <memory>

#include "simulation/touch_extraction.h"

namespace ostrel {

std::unique_ptr<TouchExtraction> MakeTouchExtraction();

}  // namespace ostrel
