// An exclusive advisory lock on a file (flock), released when the process ends however it
// ends, so an abandoned lock never blocks the next holder.
#pragma once

#include <chrono>
#include <string>

namespace ostrel {

class FileLock {
 public:
  explicit FileLock(std::string path);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;

  // False with error() set when the file cannot be opened.
  bool Ready() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

  bool TryLock();
  // Tries until the deadline, sleeping briefly between tries.
  bool LockFor(std::chrono::milliseconds timeout);
  void Unlock();

 private:
  std::string path_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace ostrel
