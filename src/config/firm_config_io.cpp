#include "config/firm_config_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/user_file.h"

namespace ostrel {

namespace {

std::string SystemError(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The mode a plain create would give: 0666 less the umask, read without changing it (umask()
// would race with other threads).
mode_t PlainCreateMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

}  // namespace

ConfigFileRead ReadConfigFile(const std::string& path, std::size_t maxBytes, std::string& contents,
                              std::string& error) {
  const UserFile file = ReadUserFile(path, maxBytes);
  if (!file) {
    error = file.message;
    const bool missing = file.error == UserFileError::kOpen && file.systemError == ENOENT;
    return missing ? ConfigFileRead::kMissing : ConfigFileRead::kFailed;
  }
  contents = file.Text();
  return ConfigFileRead::kOk;
}

bool WriteConfigFileWhole(const std::string& path, const std::string& contents,
                          std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && !S_ISREG(target.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    error = SystemError(path, errno);
    return false;
  }
  const mode_t mode = exists ? (target.st_mode & 07777) : PlainCreateMode();
  bool ok = WriteAll(fd, contents) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    error = SystemError(path, err);
    return false;
  }
  return true;
}

}  // namespace ostrel
