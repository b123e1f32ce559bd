// One thread running tasks at their due time, in due-time order (FIFO among equal times).
// Stop() drops what is still queued and joins; tasks must not call Stop().
//
// With a manual clock there is no thread: time stands still until Advance() moves it on, and
// the tasks that fall due run on the thread that calls Advance(), each at its own due time.
// Tests drive the frame that way, so nothing they check depends on how fast the machine is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace ostrel::vf {

class Scheduler {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Scheduler(bool manualClock = false);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The scheduler's time: the steady clock, or the manual clock.
  Clock::time_point Now() const;
  void At(Clock::time_point due, std::function<void()> task);
  void After(std::chrono::microseconds delay, std::function<void()> task) {
    At(Now() + delay, std::move(task));
  }
  // Manual clock only: moves it on by `by` and runs every task due by then, tasks that those
  // tasks schedule included. Does nothing with the steady clock.
  void Advance(std::chrono::microseconds by);
  // Runs, on this thread, the tasks that are due now, unless the scheduler's thread is
  // running one: whoever looks first keeps a due time, in order.
  void RunDue();
  void Stop();

 private:
  void Run();

  const bool manual_;
  std::mutex runMutex_;  // held while a task runs; taken before mutex_
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> queue_;
  Clock::time_point manualNow_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel::vf
