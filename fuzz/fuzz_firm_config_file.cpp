// FirmCfg files of any content: reading never fails but with a reason, a file that reads holds
// only values its fields take, and it can always be written over with what was read, giving a
// file that reads again.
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
  // A file that reads holds only values its fields take.
  const auto& fields = ostrel::ConfigFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].kind != ostrel::FieldKind::kText) continue;
    if (ostrel::TextField(cfg, i).size() > 4 * static_cast<std::size_t>(fields[i].max)) {
      std::abort();
    }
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
