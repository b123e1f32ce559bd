// Whether a path names anything, for the writers that keep what an existing file holds. (Files
// are read through ReadUserFile, platform/user_file.h, and written through WriteFileWhole,
// platform/whole_file.h.)
#pragma once

#include <string>

namespace ostrel {

// Whether `path` names something at all (a missing file is not an error for a writer).
bool PathExists(const std::string& path);

}  // namespace ostrel
