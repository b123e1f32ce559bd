// FirmCfg files of any content: reading never fails but with a reason, and a file that reads
// can always be written over with what was read, giving a file that reads again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/firm_config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ostrel::FirmConfig cfg;
  std::string why;
  if (!ostrel::ParseFirmCfgText(bytes, cfg, why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  for (const std::string* text : {&cfg.DeviceName, &cfg.VID, &cfg.CalX1, &cfg.Cal9[17]}) {
    if (text->size() > 4 * ostrel::kMaxFirmCfgText) std::abort();
  }
  std::string out;
  if (!ostrel::FormatFirmCfgText(bytes, cfg, out, why)) {
    // Only a file with NUL bytes is refused, and it said why.
    if (bytes.find('\0') == std::string::npos || why.empty()) std::abort();
    return 0;
  }
  ostrel::FirmConfig again;
  if (out.find('\0') != std::string::npos || !ostrel::ParseFirmCfgText(out, again, why)) {
    std::abort();
  }
  return 0;
}
