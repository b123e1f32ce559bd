// A step of a page's reading or writing that did not succeed, and the list of them as a box
// shows it: every read and write is counted, so a value the frame did not give or take is
// never passed off as one it did.
#pragma once

#include <string>
#include <vector>

#include "platform/ui_text.h"

namespace ostrel {

struct ConfigStepFailure {
  std::string step;  // "rotation", "board layout", ...
  int code = 0;

  bool operator==(const ConfigStepFailure&) const = default;
};

// Adds `step` to `failed` unless `code` is 0; true when it is 0.
bool NoteStep(std::vector<ConfigStepFailure>& failed, const std::string& step, int code);

// One line per step, each after a line break: "\nrotation: no reply".
std::string StepFailureLines(const std::vector<ConfigStepFailure>& failed);

// The box after a load that missed some values.
inline constexpr const char* kNotEverythingRead =
    OSTREL_TR("ostrel", "Not everything could be read from the device:");

}  // namespace ostrel
