// A process-local manual-reset event: once set it stays set, and every waiter passes, until it
// is reset. The workers of the signal views acknowledge their stop flag through one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ostrel {

class ManualResetEvent {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
  }
  bool IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }
  // True when the event was set within `timeout`.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return set_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

// The event the closing main window waits on.
ManualResetEvent& WorkerStoppedEvent();

}  // namespace ostrel
