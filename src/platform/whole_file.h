// Writing a file the tool produces (calibration, hotkey and configuration files): the bytes go to
// a temporary file beside the target that is flushed and renamed over it, so a save that fails
// leaves the old file as it was and never a half-written one. Read user files with
// ReadUserFile (platform/user_file.h).
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Replaces `path` by `contents` in one step. An existing file keeps its mode, a new one gets what
// a plain create would give; a symbolic link stays a link and its file is replaced. A target
// that exists but is not a regular file is refused. On failure `error` is one line naming the
// path ("PATH: <system error>" or "PATH: not a regular file") and no temporary file is left.
bool WriteFileWhole(const std::string& path, std::string_view contents, std::string& error);

}  // namespace ostrel
