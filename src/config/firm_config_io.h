// Reading and writing the FirmCfg files on disk. A file the user names is read through
// ReadUserFile (a regular file of at most the size allowed, never blocking); a file is written
// whole or not at all (a temporary file beside it, flushed and renamed). Errors are one line
// naming the path.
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

// Replaces `path` by `contents` in one step. An existing file keeps its mode; a new one gets
// what a plain create would give.
bool WriteConfigFileWhole(const std::string& path, const std::string& contents, std::string& error);

}  // namespace ostrel
