// Where the sources and the build tree are, for tests that read files of the checkout or run
// the programs built beside it. Kept out of the compile flags: a path there would make every
// test object differ between two clones of the sources, which the compiler cache cannot share.
#pragma once

#include <string>

namespace ostrel::testing {

const std::string& SourceDir();
const std::string& BinaryDir();

// `rest` begins with a slash: SourcePath("/udev/70-ostrel.rules").
inline std::string SourcePath(const std::string& rest) {
  return SourceDir() + rest;
}
inline std::string BinaryPath(const std::string& rest) {
  return BinaryDir() + rest;
}

}  // namespace ostrel::testing
