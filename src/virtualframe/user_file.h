// Reading a file a user names: only a regular file (checked on the open descriptor, so a FIFO
// or a device never blocks) and at most `maxBytes`; anything else is refused with one line.
#pragma once

#include <cstddef>
#include <string>

namespace ostrel::vf {

// False with *error set ("PATH: reason") when the file cannot be read whole.
bool ReadUserFile(const std::string& path, std::size_t maxBytes, std::string& out,
                  std::string* error);

}  // namespace ostrel::vf
