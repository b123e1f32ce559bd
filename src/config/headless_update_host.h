// Runs the firmware update controller without a window: a small single-threaded loop that
// stands in for the page's two timers and its transfer worker (command line, tests).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "config/firmware_update.h"

namespace ostrel {

class HeadlessUpdateHost : public UpdateHost {
 public:
  using Clock = std::chrono::steady_clock;
  ~HeadlessUpdateHost() override;

  void Attach(FirmwareUpdateController& controller) { controller_ = &controller; }
  // Called after every change of the controller's state.
  void OnChanged(std::function<void()> fn) { onChanged_ = std::move(fn); }

  // Runs until `done` says so (checked after every event) or `stop` becomes true.
  void Run(const std::function<bool()>& done, const std::atomic<bool>& stop);

  bool Idle() const;  // no timer running, no pause pending and no transfer under way
  bool Transferring() const;
  bool PollTimerRunning() const { return pollPeriod_.has_value(); }

  void StartPollTimer(int periodMs) override;
  void StopPollTimer() override { pollPeriod_.reset(); }
  void StartProgressTimer() override;
  void StopProgressTimer() override { progressOn_ = false; }
  void RunTransfer(std::function<int()> transfer) override;
  // No window to hand over to; Alt+X still comes back as the start, as in the desktop tool.
  void SendAltChord(char letter) override;
  void RunLater(int ms, std::function<void()> fn) override;
  void Changed() override {
    if (onChanged_) onChanged_();
  }

 private:
  FirmwareUpdateController* controller_ = nullptr;
  std::function<void()> onChanged_;
  std::optional<std::chrono::milliseconds> pollPeriod_;
  Clock::time_point nextPoll_;
  bool progressOn_ = false;
  Clock::time_point nextProgress_;
  std::multimap<Clock::time_point, std::function<void()>> later_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int> finished_;
  bool transferring_ = false;
  std::thread worker_;
};

}  // namespace ostrel
