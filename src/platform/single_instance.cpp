/*
 * Wraps a FileLock and remembers whether this object holds it. When the default constructor cannot
 * get a path from RuntimeFile, no lock is made, error_ is set, and every later Acquire returns
 * false.
 */
#include "platform/single_instance.h"

#include "platform/runtime_dir.h"

namespace ostrel {

SingleInstance::SingleInstance() {
  if (std::optional<std::string> path = RuntimeFile(kSingleInstanceLockName, &error_)) {
    lock_ = std::make_unique<FileLock>(*path);
  }
}

SingleInstance::SingleInstance(std::string lockPath)
    : lock_(std::make_unique<FileLock>(std::move(lockPath))) {}

bool SingleInstance::Acquire() {
  // A repeated Acquire reports success without locking a second time.
  if (held_) return true;
  if (!lock_) return false;
  if (!lock_->Ready()) {
    error_ = lock_->Error();
    return false;
  }
  held_ = lock_->TryLock();
  return held_;
}

void SingleInstance::Release() {
  // Only a lock this object took is unlocked.
  if (held_ && lock_) lock_->Unlock();
  held_ = false;
}

}  // namespace ostrel
