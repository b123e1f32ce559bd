/*
 * Reads a config file whole through ReadUserFile and copies its message into `error`, telling an
 * open that failed with ENOENT (kMissing) from every other failure (kFailed).
 */
#include "config/firm_config_io.h"

#include <cerrno>

#include "platform/user_file.h"

namespace ostrel {

ConfigFileRead ReadConfigFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                              std::string& error) {
  const UserFile file = ReadUserFile(path, maxBytes);
  if (!file) {
    error = file.message;
    const bool missing = file.error == UserFileError::kOpen && file.systemError == ENOENT;
    return missing ? ConfigFileRead::kMissing : ConfigFileRead::kFailed;
  }
  contents = file.Text();
  return ConfigFileRead::kOk;
}

}  // namespace ostrel
