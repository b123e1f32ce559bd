// Twin touches: two fingers side by side in both directions shade almost the same beams as
// two fingers at the crossings of their shadows (one's X shadow with the other's Y shadow).
// Only the steepest beams tell the two pairs apart, by a few beams; a frame without the
// tracker's predictions may take the wrong pair.
#pragma once

#include <span>

#include "simulation/extraction_candidates.h"

namespace ostrel {

// Of every two touches marked for output and not built around a prediction, takes the twins
// at the crossings of their shadows instead when those explain clearly more of the blocked
// beams around the four places than the touches do, and no lit beam passes through them.
// Returns how many pairs were exchanged.
int ResolveTwins(std::span<Candidate> candidates, const ShadowEvidence& evidence);

}  // namespace ostrel
