#include "hotkeys/file_io.h"

#include <sys/stat.h>

namespace ostrel {

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace ostrel
