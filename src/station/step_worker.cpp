/*
 * Runs one step request at a time on a thread of its own. Run stores the latest request and wakes
 * Loop. Loop runs the request without the lock and queues the outcome for Take.
 */
#include "station/step_worker.h"

namespace ostrel::station {

StepWorker::StepWorker(BoardSteps& steps) : steps_(steps) {
  thread_ = std::thread([this] { Loop(); });
}

StepWorker::~StepWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // cancel_ is the flag handed to the running step, so setting it before join lets a step under
  // way end early.
  cancel_ = true;
  wake_.notify_all();
  thread_.join();
}

void StepWorker::Run(const StepRequest& request) {
  {
    std::lock_guard lock(mutex_);
    // A request that Loop has not yet picked up is replaced, not queued. cancel_ is cleared so the
    // new step does not start out cancelled.
    request_ = request;
    cancel_ = false;
  }
  wake_.notify_all();
}

std::optional<StepOutcome> StepWorker::Take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, wait, [&] { return !outcomes_.empty() || nudged_; });
  nudged_ = false;
  if (outcomes_.empty()) return std::nullopt;
  StepOutcome o = std::move(outcomes_.front());
  outcomes_.pop_front();
  return o;
}

void StepWorker::Nudge() {
  {
    std::lock_guard lock(mutex_);
    nudged_ = true;
  }
  ready_.notify_all();
}

void StepWorker::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || request_.has_value(); });
    if (stopping_) return;
    const StepRequest request = *request_;
    request_.reset();
    // The lock is released while the step runs, so Run, Nudge and Take are not blocked for the
    // step's length.
    lock.unlock();
    StepOutcome outcome = steps_.Run(request, cancel_);
    lock.lock();
    outcomes_.push_back(std::move(outcome));
    ready_.notify_all();
  }
}

}  // namespace ostrel::station
