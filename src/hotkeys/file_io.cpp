#include "hotkeys/file_io.h"

#include <sys/stat.h>

namespace ostrel {

bool PathExists(const std::string& path) {
  struct stat st {};
  // Through a symbolic link: a link to nothing is the writer's to refuse, not a file to read.
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace ostrel
