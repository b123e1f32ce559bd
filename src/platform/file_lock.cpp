#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace ostrel {

namespace {

// Opens the lock file every user shares, creating it when it is missing. An existing file is
// opened, never created again: in a sticky directory another user's file may not be opened
// with O_CREAT at all (fs.protected_regular).
int OpenShared(const std::string& path, std::string& error) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), kFlags);
    if (fd >= 0 || errno != ENOENT) break;
    fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    // Made 0644 whatever the umask, so that every user can open it to lock it.
    if (fd >= 0) ::fchmod(fd, 0644);
    if (fd < 0 && errno != EEXIST) break;  // EEXIST: another made it first; open that one
  }
  if (fd < 0) {
    error =
        path + ": " + (errno == ELOOP ? "a symbolic link, not a lock file" : std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

FileLock::FileLock(std::string path, LockUsers users) : path_(std::move(path)) {
  if (users == LockUsers::kEveryUser) {
    fd_ = OpenShared(path_, error_);
    return;
  }
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) error_ = path_ + ": " + std::strerror(errno);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept
    : path_(std::move(other.path_)), error_(std::move(other.error_)), fd_(other.fd_) {
  other.fd_ = -1;
}

bool FileLock::TryLock() {
  if (fd_ < 0) return false;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool FileLock::LockFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // flock has no timed form; short sleeps keep the hand-over between processes quick.
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    if (TryLock()) return true;
    if (fd_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(1000));
  }
}

void FileLock::Unlock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

}  // namespace ostrel
