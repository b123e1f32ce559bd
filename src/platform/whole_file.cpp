#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ostrel {

namespace {

std::string SystemError(const std::string& path, int err) {
  return path + ": " + std::strerror(err != 0 ? err : EIO);
}

bool WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// 0666 less the process's umask, read without changing it (umask() would race with other
// threads).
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

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

bool ReplacingFile::Open(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  path_ = path;
  // Through a symbolic link to the file it names, so that the link stays a link.
  target_ = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target_ = resolved;
      std::free(resolved);
    }
  }
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  std::string temp = target_ + ".XXXXXX";
  fd_ = ::mkstemp(temp.data());
  if (fd_ < 0) {
    error = SystemError(path, errno);
    return false;
  }
  temp_ = std::move(temp);
  mode_ = exists ? (st.st_mode & 07777) : PlainCreateMode();
  return true;
}

bool ReplacingFile::Commit(std::string& error, bool keepOpen) {
  bool ok = ::fchmod(fd_, static_cast<mode_t>(mode_)) == 0 && ::fsync(fd_) == 0;
  int err = ok ? 0 : errno;
  if (!keepOpen) {
    // Some file systems report a failed write only here: before the rename, so the old file stays.
    if (::close(fd_) != 0 && ok) {
      ok = false;
      err = errno;
    }
    fd_ = -1;
  }
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    error = SystemError(path_, err);
    return false;
  }
  committed_ = true;
  return true;
}

int ReplacingFile::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool WriteFileWhole(const std::string& path, std::string_view contents, std::string& error) {
  ReplacingFile file;
  if (!file.Open(path, error)) return false;
  if (!WriteAll(file.Fd(), contents)) {
    error = SystemError(path, errno);
    return false;
  }
  return file.Commit(error, /*keepOpen=*/false);
}

}  // namespace ostrel
