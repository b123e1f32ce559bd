/*
 * Finds the per-user runtime directory and checks it with EnsurePrivateDir before handing it out.
 * The directory is $XDG_RUNTIME_DIR/ostrel when that variable is set and non-empty, else
 * /tmp/ostrel-EUID. RuntimeFile adds a file name to it. The check runs again on every call.
 */
#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ostrel {
namespace {

// Creates dir 0700 if missing; refuses one that is not ours or open to others.
bool EnsurePrivateDir(const std::string& dir, std::string* error) {
  // EEXIST is accepted here because whatever already has the name is checked below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat, so a symbolic link at this name is not followed and fails the directory test.
  if (::lstat(dir.c_str(), &st) != 0) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (error) *error = dir + ": not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    if (error) *error = dir + ": owned by another user";
    return false;
  }
  // Group or other bits are removed rather than refused: mode 0755 becomes 0700; chmod runs only
  // when one of the 077 bits is set.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> RuntimeDir(std::string* error) {
  std::string base;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    base = std::string(xdg) + "/ostrel";
  } else {
    // With euid 1000 and no XDG_RUNTIME_DIR this is /tmp/ostrel-1000.
    base = "/tmp/ostrel-" + std::to_string(::geteuid());
  }
  if (!EnsurePrivateDir(base, error)) return std::nullopt;
  return base;
}

std::optional<std::string> RuntimeFile(const std::string& name, std::string* error) {
  auto dir = RuntimeDir(error);
  if (!dir) return std::nullopt;
  return *dir + "/" + name;
}

}  // namespace ostrel
