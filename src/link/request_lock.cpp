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
  if (!local_.try_lock_until(deadline)) return false;
  if (depth_++ > 0) return true;  // re-entered by the owner
  owner_ = std::this_thread::get_id();
  if (file_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!file_->LockFor(std::max(left, std::chrono::milliseconds(0)))) {
      --depth_;
      owner_ = {};
      local_.unlock();
      return false;
    }
  }
  return true;
}

void RequestLock::Unlock() {
  if (--depth_ == 0) {
    owner_ = {};
    if (file_) file_->Unlock();
  }
  local_.unlock();
}

}  // namespace ostrel
