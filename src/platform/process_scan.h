// The names of running programs, read from /proc. A Windows program run under Wine shows up
// by the base name of its command line (backslashes count as separators).
#pragma once

#include <string>
#include <vector>

namespace ostrel {

// Base names of the executables of every running process (both the binary's name and the
// first word of its command line, so "wine C:\\x\\Calibration.exe" counts as Calibration.exe).
std::vector<std::string> RunningProgramNames();

// This process's own executable base name.
std::string OwnProgramName();

// The part of a path after its last '/' or '\\'.
std::string BaseName(const std::string& path);

}  // namespace ostrel
