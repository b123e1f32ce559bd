/*
 * Makes the shadow-based extraction the one the factory hands out.
 */
#include "simulation/default_extraction.h"

namespace ostrel {

std::unique_ptr<TouchExtraction> MakeTouchExtraction() {
  return std::make_unique<ShadowTouchExtraction>();
}

}  // namespace ostrel
