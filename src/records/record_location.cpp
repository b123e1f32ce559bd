/*
 * Tells a server location from a file path, hides passwords in a location before it is shown, and
 * picks the default path of the records file from the environment.
 */
#include <cstdlib>

#include "records/record_store.h"

namespace ostrel::records {

bool IsServerLocation(const std::string& location) {
  // rfind from position 0 is a prefix test; any other text counts as a local file path.
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string MaskPassword(const std::string& location) {
  std::string out = location;
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    std::size_t end = out.find_first_of("/?", start);
    if (end == std::string::npos) end = out.size();
    const std::size_t at = out.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "****");
    }
  }
  // password=... among the parameters (URI) or the keywords (key=value form).
  for (std::size_t from = 0;;) {
    const std::size_t key = out.find("password=", from);
    if (key == std::string::npos) break;
    // A key counts only at the start or after '?', '&' or a space, so "my_password=" stays as it
    // is.
    const bool starts =
        key == 0 || out[key - 1] == '?' || out[key - 1] == '&' || out[key - 1] == ' ';
    const std::size_t value = key + 9;
    std::size_t end = out.find_first_of("& ", value);
    if (end == std::string::npos) end = out.size();
    if (starts) out.replace(value, end - value, "****");
    from = value;
  }
  return out;
}

std::string DefaultRecordsPath() {
  // XDG_DATA_HOME is used only when it is absolute; otherwise HOME's share directory, and an empty
  // path when neither is set.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
    return std::string(data) + "/ostrel/records.db";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.local/share/ostrel/records.db";
  }
  return {};
}

}  // namespace ostrel::records
