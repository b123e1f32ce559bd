// Runs the station's steps on a thread of its own, one at a time, and hands their outcomes
// back to the thread that drives the engine, which takes them when it looks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "station/board_steps.h"

namespace ostrel::station {

class StepWorker {
 public:
  explicit StepWorker(BoardSteps& steps);
  ~StepWorker();  // waits for a step under way
  StepWorker(const StepWorker&) = delete;
  StepWorker& operator=(const StepWorker&) = delete;

  void Run(const StepRequest& request);
  void Cancel() { cancel_ = true; }
  // An outcome that is ready, waiting at most `wait` for one.
  std::optional<StepOutcome> Take(std::chrono::milliseconds wait);
  // Wakes a Take that waits (another event came in).
  void Nudge();

 private:
  void Loop();

  BoardSteps& steps_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ready_;
  std::optional<StepRequest> request_;
  std::deque<StepOutcome> outcomes_;
  bool nudged_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel::station
