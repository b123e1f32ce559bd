// The request lock: re-entrant for the thread that holds it and, through a lock file, shared
// with every other process of this user that talks to a frame.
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
  // lockFile unset: in-process only; empty: the per-user default path.
  explicit RequestLock(const std::optional<std::string>& lockFile);

  // False when the lock was not had within the time-out.
  bool TryLockFor(std::chrono::milliseconds timeout);
  void Unlock();
  // Why the cross-process part is not in force, or empty.
  const std::string& Problem() const { return problem_; }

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
