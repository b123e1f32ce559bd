/*
 * Lists running program names by walking /proc. For each numeric entry, the target of its exe link
 * and the first word of its cmdline are each cut to a base name and appended, so one process may
 * give two names, and duplicates are kept. OwnProgramName reads the exe link of /proc/self in the
 * same way.
 */
#include "platform/process_scan.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace ostrel {

std::string BaseName(const std::string& path) {
  // "C:\\x\\Calibration.exe" gives "Calibration.exe"; a path without a separator comes back whole,
  // and one ending in a separator gives an empty name.
  const auto cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

namespace {

std::string ReadLink(const std::string& path) {
  char buf[4096];
  // readlink does not add a terminator, so the returned length bounds the string; a failure or an
  // empty result gives an empty name, which callers skip.
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string FirstArgument(const std::string& cmdlinePath) {
  std::ifstream in(cmdlinePath, std::ios::binary);
  std::string arg;
  // Arguments in cmdline are separated by NUL bytes, so reading up to the first one yields
  // argv[0]; an unreadable file yields an empty string.
  std::getline(in, arg, '\0');
  return arg;
}

}  // namespace

std::vector<std::string> RunningProgramNames() {
  std::vector<std::string> names;
  DIR* proc = ::opendir("/proc");
  if (!proc) return names;
  while (dirent* entry = ::readdir(proc)) {
    const std::string pid = entry->d_name;
    // Only the first character is tested: "self", "sys" and other non-process entries start with a
    // letter and are skipped.
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
    const std::string dir = "/proc/" + pid;
    // Processes come and go during the scan; whatever cannot be read is skipped.
    if (std::string exe = ReadLink(dir + "/exe"); !exe.empty()) {
      names.push_back(BaseName(exe));
    }
    if (std::string arg = FirstArgument(dir + "/cmdline"); !arg.empty()) {
      names.push_back(BaseName(arg));
    }
  }
  ::closedir(proc);
  return names;
}

std::string OwnProgramName() {
  return BaseName(ReadLink("/proc/self/exe"));
}

}  // namespace ostrel
