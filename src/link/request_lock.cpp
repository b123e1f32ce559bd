/*
 * Builds the request lock from an owner count guarded by a mutex, plus an optional file lock that
 * makes other processes wait as well. The constructor tries the shared lock file first, then a
 * per-user file in the runtime folder, then gives up; it leaves the reason in problem_. TryLockFor
 * and Unlock are called in pairs by the same thread, and only the outermost Unlock releases the
 * file.
 */
#include "link/request_lock.h"

#include "platform/runtime_dir.h"
#include "platform/shared_lock_file.h"

namespace ostrel {

RequestLock::RequestLock(const std::optional<std::string>& lockFile, const std::string& name) {
  if (!lockFile) return;
  std::string shared = *lockFile;
  std::string sharedProblem;
  if (shared.empty()) {
    shared = SharedLockFile(name, &sharedProblem).value_or("");
  }
  if (!shared.empty()) {
    file_.emplace(shared, LockUsers::kEveryUser);
    if (file_->Ready()) return;
    sharedProblem = file_->Error();
    file_.reset();
  }
  // Better one user's programs kept apart than none.
  problem_ = sharedProblem +
             "; only this user's programs are kept from talking to the frame at "
             "the same time";
  std::string error;
  if (auto own = RuntimeFile(name + ".lock", &error)) {
    file_.emplace(*own, LockUsers::kThisUser);
    if (file_->Ready()) return;
    error = file_->Error();
    file_.reset();
  }
  problem_ = sharedProblem + "; " + error + ": requests are not kept apart from other programs'";
}

bool RequestLock::TryLockFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto self = std::this_thread::get_id();
  {
    std::unique_lock lock(mutex_);
    if (depth_ > 0 && owner_ == self) {  // re-entered by the owner
      ++depth_;
      return true;
    }
    // This wait and the file lock below share one deadline, so the file lock gets only the time
    // that is left.
    if (!released_.wait_until(lock, deadline, [&] { return depth_ == 0; })) return false;
    owner_ = self;
    depth_ = 1;
  }
  if (file_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!file_->LockFor(std::max(left, std::chrono::milliseconds(0)))) {
      {
        std::lock_guard lock(mutex_);
        depth_ = 0;
        owner_ = {};
      }
      released_.notify_one();
      return false;
    }
  }
  return true;
}

void RequestLock::Unlock() {
  {
    std::lock_guard lock(mutex_);
    if (--depth_ > 0) return;
    owner_ = {};
    if (file_) file_->Unlock();
  }
  released_.notify_one();
}

}  // namespace ostrel
