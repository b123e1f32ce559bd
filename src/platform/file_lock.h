// An exclusive advisory lock on a file (flock), released when the process ends however it
// ends, so an abandoned lock never blocks the next holder.
#pragma once

#include <chrono>
#include <string>

namespace ostrel {

// Who may take the lock: the user who runs the program (the file is made 0600), or every user
// of the machine (the file is made 0644, and taken through a read-only descriptor, which is all
// flock needs). A lock for every user is opened as a file in a shared sticky directory must be:
// never through a symbolic link, never a FIFO or device, never created over another's file.
enum class LockUsers { kThisUser, kEveryUser };

class FileLock {
 public:
  explicit FileLock(std::string path, LockUsers users = LockUsers::kThisUser);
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
