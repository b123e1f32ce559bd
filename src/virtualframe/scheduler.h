// One thread running tasks at their due time, in due-time order (FIFO among equal times).
// Stop() drops what is still queued and joins; tasks must not call Stop().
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

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void At(Clock::time_point due, std::function<void()> task);
  void After(std::chrono::microseconds delay, std::function<void()> task) {
    At(Clock::now() + delay, std::move(task));
  }
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel::vf
