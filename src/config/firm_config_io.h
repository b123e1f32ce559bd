// Reading the FirmCfg files on disk: through ReadUserFile (a regular file of at most the size
// allowed, never blocking), telling a missing file, which a writer may create, from the rest.
// Files are written through WriteFileWhole (platform/whole_file.h). Errors are one line naming
// the path.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

enum class ConfigFileRead {
  kOk,
  kMissing,  // no such file: a writer may create it
  kFailed,   // anything else: not a regular file, too large, unreadable
};

// The whole file into `contents`, at most `maxBytes` bytes.
ConfigFileRead ReadConfigFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                              std::string& error);

}  // namespace ostrel
