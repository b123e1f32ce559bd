/*
 * Picks a lock file path in the first directory of a list that DirProblem accepts, and makes short
 * lock names from a hash of any text. When no directory is accepted, the error joins the reason
 * for each directory with "; ", in the order the directories were tried.
 */
#include "platform/shared_lock_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ostrel {
namespace {

// Why `dir` cannot hold a shared lock file, or empty.
std::string DirProblem(const std::string& dir) {
  struct stat st {};
  // stat follows symbolic links, so a link to a directory is judged by the directory it names.
  if (::stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + ": not a directory";
  if (st.st_uid != 0) return dir + ": not owned by root";
  // Both bits are required: mode 01777 passes, while 0777 (no sticky bit) and 01755 (not writable
  // by others) fail.
  if ((st.st_mode & S_IWOTH) == 0 || (st.st_mode & S_ISVTX) == 0) {
    return dir + ": not a sticky directory every user may write to";
  }
  return {};
}

}  // namespace

std::optional<std::string> SharedLockFileIn(std::span<const char* const> dirs,
                                            const std::string& name, std::string* error) {
  std::string problems;
  for (const char* dir : dirs) {
    const std::string problem = DirProblem(dir);
    // For "/run/lock" and the name "frame" this gives "/run/lock/ostrel-frame.lock".
    if (problem.empty()) return std::string(dir) + "/ostrel-" + name + ".lock";
    problems += (problems.empty() ? "" : "; ") + problem;
  }
  if (error) *error = "no directory for a lock file all users share (" + problems + ")";
  return std::nullopt;
}

std::optional<std::string> SharedLockFile(const std::string& name, std::string* error) {
  return SharedLockFileIn(kSharedLockDirs, name, error);
}

std::string LockNameFor(const std::string& prefix, const std::string& text) {
  // FNV-1a: stable across runs and builds, which std::hash need not be.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    // Each byte is taken as unsigned, so bytes above 127 hash alike whatever the signedness of
    // char.
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char buf[24];
  // Zero-padded to exactly 16 digits, so every name has the same length; 24 bytes hold them and
  // the terminator.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return prefix + "-" + buf;
}

}  // namespace ostrel
