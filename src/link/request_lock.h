// The request lock: re-entrant for the thread that holds it and, through a lock file, shared
// with every other process on the machine that talks to the same frame, whichever user runs it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_lock.h"

namespace ostrel {

class RequestLock {
 public:
  // lockFile unset: in-process only; empty: the lock named `name` that every user shares (in
  // this user's runtime folder, with Problem() saying so, where no shared one can be had).
  RequestLock(const std::optional<std::string>& lockFile, const std::string& name);

  // False when the lock was not had within the time-out.
  bool TryLockFor(std::chrono::milliseconds timeout);
  void Unlock();
  // Why the cross-process part is not in force, or empty.
  const std::string& Problem() const { return problem_; }
  // The lock file shared with other processes, or empty.
  std::string Path() const { return file_ ? file_->Path() : std::string(); }

 private:
  // A mutex and a condition variable rather than std::recursive_timed_mutex, whose timed
  // wait the thread sanitizer cannot follow.
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
  std::optional<FileLock> file_;
  std::string problem_;
};

}  // namespace ostrel
