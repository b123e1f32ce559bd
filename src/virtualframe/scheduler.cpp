#include "virtualframe/scheduler.h"

#include <sys/prctl.h>

#include <thread>

namespace ostrel::vf {
namespace {

constexpr auto kSpinWindow = std::chrono::microseconds(200);

}  // namespace

Scheduler::Scheduler(bool manualClock) : manual_(manualClock), manualNow_(Clock::now()) {
  if (!manual_) thread_ = std::thread([this] { Run(); });
}

Scheduler::~Scheduler() {
  Stop();
}

Scheduler::Clock::time_point Scheduler::Now() const {
  if (!manual_) return Clock::now();
  std::lock_guard lock(mutex_);
  return manualNow_;
}

void Scheduler::Advance(std::chrono::microseconds by) {
  if (!manual_) return;
  std::unique_lock lock(mutex_);
  const Clock::time_point until = manualNow_ + by;
  while (!stopping_ && !queue_.empty() && queue_.begin()->first <= until) {
    auto next = queue_.begin();
    if (next->first > manualNow_) manualNow_ = next->first;
    auto task = std::move(next->second);
    queue_.erase(next);
    lock.unlock();
    task();
    lock.lock();
  }
  if (until > manualNow_) manualNow_ = until;
}

void Scheduler::RunDue() {
  if (manual_) return;
  std::unique_lock run(runMutex_, std::try_to_lock);
  if (!run.owns_lock()) return;  // the scheduler's thread is at it
  for (;;) {
    std::unique_lock lock(mutex_);
    if (stopping_ || queue_.empty() || queue_.begin()->first > Clock::now()) return;
    auto task = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    lock.unlock();
    task();
  }
}

void Scheduler::At(Clock::time_point due, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.emplace(due, std::move(task));
  }
  wake_.notify_one();
}

void Scheduler::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Scheduler::Run() {
  // The frame's timings stand for USB exchange times: wake on time, not up to 50 us late.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    const auto due = queue_.begin()->first;
    const auto now = Clock::now();
    if (now < due) {
      // Timed sleeps wake late by tens of microseconds; the last stretch before a task is
      // spun out so that a simulated exchange time is kept to the microsecond.
      if (due - now > kSpinWindow) {
        wake_.wait_until(lock, due - kSpinWindow);
      } else {
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      }
      continue;
    }
    // The task runs under the run lock, which RunDue() may hold: take it, then look again.
    lock.unlock();
    std::unique_lock run(runMutex_);
    lock.lock();
    if (stopping_ || queue_.empty() || queue_.begin()->first > Clock::now()) continue;
    auto task = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace ostrel::vf
