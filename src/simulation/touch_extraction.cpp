#include "simulation/touch_extraction.h"

namespace ostrel {

void UnbuiltTouchExtraction::Extract(const ExtractionInput& in, ExtractionOutput& out) {
  in.blocked.ClearMarks();
  out.count = 0;
}

}  // namespace ostrel
