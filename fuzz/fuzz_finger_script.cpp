// Finger scripts of any content: refused with a line and a reason, or read as fingers whose
// paths a player can follow.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "virtualframe/finger_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ostrel::vf::FingerScript script;
  std::string error;
  if (!ostrel::vf::ParseFingerScript(text, script, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  ostrel::vf::FingerSet fingers;
  ostrel::vf::ScriptPlayer player(script, 0);
  for (std::int64_t t = 0; t <= 200 && !player.Done(); t += 10) {
    player.Apply(fingers, t);
    fingers.Reported({}, {});
  }
  return 0;
}
