// Virtual frame profiles from JSON files of any content: refused with a message or accepted
// as a profile that passes validation.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "virtualframe/virtual_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ostrel::vf::FrameProfile profile;
  std::string error;
  if (ostrel::vf::ParseProfileJson(text, profile, &error)) {
    if (!ostrel::vf::ValidateProfile(profile, &error)) std::abort();
    ostrel::vf::EncodeBoardLayout(profile);
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
