// Reading a file the user chose and writing one whole. Reads open only regular files (a FIFO
// or a device never blocks) and refuse more than the format allows; writes go to a temporary
// file in the same folder that is flushed and renamed over the target, so a failed save
// leaves the old file as it was. Errors are one line naming the path.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

// The whole file into `contents`. On failure `error` says why: "PATH: not a regular file",
// "PATH: too large (N bytes, at most M)" or "PATH: <system error>".
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                     std::string& error);

// Whether `path` names something at all (a missing file is not an error for a writer).
bool PathExists(const std::string& path);

// Replaces `path` by `contents` in one step; `error` as for ReadRegularFile.
bool WriteFileWhole(const std::string& path, const std::string& contents, std::string& error);

}  // namespace ostrel
