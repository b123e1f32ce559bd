// The input queue of one open handle of an emulated device: reports pushed by the device side,
// read by the handle's reader, woken by Cancel, ended when the device goes. As with a HID
// driver, a full queue drops new reports.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "transport/hid_transport.h"

namespace ostrel {

class ReportInbox {
 public:
  explicit ReportInbox(std::size_t limit = 256) : limit_(limit) {}

  void Push(const Report& r) {
    {
      std::lock_guard lock(mutex_);
      if (gone_ || cancelled_ || inbox_.size() >= limit_) return;
      inbox_.push_back(r);
      if (polling_ > 0) return;  // the poller takes it
    }
    ready_.notify_one();
  }

  // The device went away; reports already queued are still read unless `dropQueued`.
  void MarkGone(bool dropQueued) {
    {
      std::lock_guard lock(mutex_);
      gone_ = true;
      if (dropQueued) inbox_.clear();
    }
    ready_.notify_all();
  }

  bool Gone() const {
    std::lock_guard lock(mutex_);
    return gone_;
  }

  ReadResult Read(Report& out) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return cancelled_ || gone_ || (!inbox_.empty() && !held_); });
    if (cancelled_) return ReadResult::kCancelled;
    if (!inbox_.empty()) {
      out = inbox_.front();
      inbox_.pop_front();
      return ReadResult::kReport;
    }
    return ReadResult::kGone;
  }

  // Waits as Read does, but leaves the report in the queue for TryRead.
  ReadResult Wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return cancelled_ || gone_ || (!inbox_.empty() && !held_); });
    if (cancelled_) return ReadResult::kCancelled;
    return inbox_.empty() ? ReadResult::kGone : ReadResult::kReport;
  }

  // While held, Read and Wait see nothing queued, as a reader thread that has not run yet;
  // TryRead still takes what waits. For tests of what a late reader would get.
  void Hold(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    if (!held) ready_.notify_all();
  }

  void BeginPolling() {
    std::lock_guard lock(mutex_);
    ++polling_;
  }
  void EndPolling() {
    bool waiting;
    {
      std::lock_guard lock(mutex_);
      --polling_;
      waiting = !inbox_.empty();
    }
    if (waiting) ready_.notify_one();
  }

  std::optional<ReadResult> TryRead(Report& out) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return ReadResult::kCancelled;
    if (!inbox_.empty()) {
      out = inbox_.front();
      inbox_.pop_front();
      return ReadResult::kReport;
    }
    if (gone_) return ReadResult::kGone;
    return std::nullopt;
  }

  void Cancel() {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    ready_.notify_all();
  }

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Report> inbox_;
  int polling_ = 0;
  bool held_ = false;
  bool cancelled_ = false;
  bool gone_ = false;
};

}  // namespace ostrel
