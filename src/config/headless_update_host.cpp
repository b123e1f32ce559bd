/*
 * Stands in for the page's timers and worker with one loop on the calling thread. Timers are
 * next-due times, and delayed calls sit in a multimap ordered by due time. A transfer's worker
 * queues its result under the mutex and wakes the loop. Each pass waits for the earliest due time,
 * a result or 50 ms, then handles a result, else one delayed call, else the timers.
 */
#include "config/headless_update_host.h"

#include <algorithm>

namespace ostrel {

HeadlessUpdateHost::~HeadlessUpdateHost() {
  if (worker_.joinable()) worker_.join();
}

void HeadlessUpdateHost::StartPollTimer(int periodMs) {
  pollPeriod_ = std::chrono::milliseconds(periodMs);
  nextPoll_ = Clock::now() + *pollPeriod_;
}

void HeadlessUpdateHost::StartProgressTimer() {
  progressOn_ = true;
  nextProgress_ = Clock::now() + std::chrono::milliseconds(10);
}

void HeadlessUpdateHost::RunLater(int ms, std::function<void()> fn) {
  later_.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(fn));
}

void HeadlessUpdateHost::SendAltChord(char letter) {
  // Only 'X' does anything here: it becomes a Start on a later pass, after the current step
  // returns; 'Q' and 'D' are dropped.
  if (letter == 'X') RunLater(0, [this] { controller_->Start(); });
}

void HeadlessUpdateHost::RunTransfer(std::function<int()> transfer) {
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard lock(mutex_);
    // Set before the thread exists, so Transferring and Idle never see a gap between the start and
    // the queued result.
    transferring_ = true;
  }
  worker_ = std::thread([this, transfer = std::move(transfer)] {
    const int r = transfer();
    {
      std::lock_guard lock(mutex_);
      finished_.push_back(r);
    }
    wake_.notify_all();
  });
}

bool HeadlessUpdateHost::Idle() const {
  std::lock_guard lock(mutex_);
  return !pollPeriod_ && !progressOn_ && later_.empty() && !transferring_ && finished_.empty();
}

bool HeadlessUpdateHost::Transferring() const {
  std::lock_guard lock(mutex_);
  return transferring_ || !finished_.empty();
}

void HeadlessUpdateHost::Run(const std::function<bool()>& done, const std::atomic<bool>& stop) {
  while (!stop && !done()) {
    auto deadline = Clock::now() + std::chrono::milliseconds(50);  // to notice `stop`
    if (pollPeriod_) deadline = std::min(deadline, nextPoll_);
    if (progressOn_) deadline = std::min(deadline, nextProgress_);
    if (!later_.empty()) deadline = std::min(deadline, later_.begin()->first);
    std::optional<int> result;
    {
      std::unique_lock lock(mutex_);
      wake_.wait_until(lock, deadline, [&] { return !finished_.empty(); });
      if (!finished_.empty()) {
        result = finished_.front();
        finished_.pop_front();
        transferring_ = false;
      }
    }
    if (result) {
      if (worker_.joinable()) worker_.join();
      controller_->OnTransferFinished(*result);
      continue;
    }
    const auto now = Clock::now();
    if (!later_.empty() && now >= later_.begin()->first) {
      auto fn = std::move(later_.begin()->second);
      // The entry is removed before the call, so a call that schedules more cannot disturb it;
      // equal due times run in the order they were added.
      later_.erase(later_.begin());
      fn();
      continue;
    }
    if (progressOn_ && now >= nextProgress_) {
      nextProgress_ = now + std::chrono::milliseconds(10);
      controller_->OnProgressTimer();
    }
    if (pollPeriod_ && Clock::now() >= nextPoll_) {
      nextPoll_ = Clock::now() + *pollPeriod_;
      controller_->OnPollTimer();
    }
  }
}

}  // namespace ostrel
