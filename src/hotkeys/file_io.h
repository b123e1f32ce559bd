// Writing a file whole: the text goes to a temporary file in the same folder that is flushed and
// renamed over the target, so a failed save leaves the old file as it was. Errors are one line
// naming the path. (Files are read through ReadUserFile, platform/user_file.h.)
#pragma once

#include <string>

namespace ostrel {

// Whether `path` names something at all (a missing file is not an error for a writer).
bool PathExists(const std::string& path);

// Replaces `path` by `contents` in one step. On failure `error` is "PATH: <system error>".
bool WriteFileWhole(const std::string& path, const std::string& contents, std::string& error);

}  // namespace ostrel
