// One lock for every test on the machine that runs ostrel programs as processes, whatever the
// build tree: a program's process watch looks at all processes, so a test that starts a
// sibling tool takes it exclusively and runs alone, every other such test takes it shared.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace ostrel::testing {

class MachineTestLock {
 public:
  MachineTestLock() = default;
  ~MachineTestLock() { Release(); }
  MachineTestLock(const MachineTestLock&) = delete;
  MachineTestLock& operator=(const MachineTestLock&) = delete;

  static std::string Path() {
    return (std::filesystem::temp_directory_path() / "ostrel-cli-tests.lock").string();
  }

  // False, with the reason, when the lock was not had within two minutes.
  bool Take(bool exclusive, std::string* error) {
    Release();
    fd_ = ::open(Path().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *error = Path() + ": " + std::strerror(errno);
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *error = std::string("flock: ") + std::strerror(errno);
        return false;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        *error = "another run of the process tests held " + Path() + " for 120 s";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace ostrel::testing
