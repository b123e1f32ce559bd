/*
 * NoteStep appends failures in call order, duplicates included; StepFailureLines puts a line break
 * before each and gives an empty string for an empty list.
 */
#include "config/step_failure.h"

#include "link/errors.h"

namespace ostrel {

bool NoteStep(std::vector<ConfigStepFailure>& failed, const std::string& step, int code) {
  if (code == kOk) return true;
  failed.push_back({step, code});
  return false;
}

std::string StepFailureLines(const std::vector<ConfigStepFailure>& failed) {
  std::string text;
  for (const ConfigStepFailure& f : failed) text += "\n" + f.step + ": " + ErrorName(f.code);
  return text;
}

}  // namespace ostrel
