#include "link/request_lock.h"

#include "platform/runtime_dir.h"

namespace ostrel {

RequestLock::RequestLock(const std::optional<std::string>& lockFile) {
  if (!lockFile) return;
  std::string path = *lockFile;
  if (path.empty()) {
    auto file = RuntimeFile("DEVICESEVICE.lock", &problem_);
    if (!file) return;
    path = *file;
  }
  file_.emplace(path);
  if (!file_->Ready()) {
    problem_ = file_->Error();
    file_.reset();
  }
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
