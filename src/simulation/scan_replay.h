// Replay of a recording frame by frame, with pause, single steps forward and back, the pause
// after each frame, and a fresh pass from the beginning after the end of the file. The
// replay does its work in ticks: each tick runs until it has to wait and says how long, so
// a worker sleeps between ticks and a test just calls them. The controls may be used from
// another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "simulation/record_file.h"
#include "simulation/scan_pipeline.h"

namespace ostrel {

enum class ReplayEvent {
  kFrame,      // a frame was processed (located or skipped)
  kReading,    // a long frame goes on in the next tick
  kPaused,     // waiting for continue or a step
  kPassEnded,  // the end of the file, or a step back from its first frame
  kNoFile,     // the recording cannot be opened (Problem says why)
  kStopped,
};

struct ReplayTick {
  ReplayEvent event = ReplayEvent::kStopped;
  std::chrono::milliseconds wait{0};  // before the next tick
};

class ScanReplay {
 public:
  static constexpr std::chrono::milliseconds kPausedPoll{10};
  static constexpr std::chrono::milliseconds kBetweenPasses{100};
  static constexpr std::chrono::milliseconds kSkippedFramePause{5};
  static constexpr int kInitialSpeedMs = 100;
  // Records one tick reads at most, so that a file without frame ends stays stoppable.
  static constexpr int kRecordsPerTick = 4096;

  ScanReplay(ScanPipeline& pipeline, std::string path)
      : pipeline_(pipeline), path_(std::move(path)) {}

  // Controls.
  void TogglePause() { paused_.store(!paused_.load()); }
  bool Paused() const { return paused_.load(); }
  void StepForward() { step_.store(true); }
  void StepBack() {
    back_.store(true);
    step_.store(true);
  }
  // The pause after each frame in milliseconds; below 0 counts as 0.
  void SetSpeed(int ms) { speed_.store(ms < 0 ? 0 : ms); }
  void Stop() { stop_.store(true); }
  bool Stopped() const { return stop_.load(); }

  ReplayTick Tick();

  // Why the last attempt to open the recording failed.
  std::string Problem() const;
  // Passes begun over the file.
  int Passes() const { return passes_.load(); }

 private:
  void EndPass();
  bool StepBackOneFrame();

  ScanPipeline& pipeline_;
  const std::string path_;
  std::atomic<bool> paused_{false};
  std::atomic<bool> step_{false};
  std::atomic<bool> back_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> speed_{kInitialSpeedMs};
  std::atomic<int> passes_{0};

  // Worker side.
  RecordFile file_;
  std::uint64_t next_ = 0;        // record to read next
  std::uint64_t frameStart_ = 0;  // first record of the frame being read
  std::uint64_t lastFrame_ = 0;   // records of the frame processed last; 0 after a step back
  mutable std::mutex problemMutex_;
  std::string problem_;
};

// Runs a replay's ticks on a thread of its own until stopped.
class ReplayWorker {
 public:
  explicit ReplayWorker(ScanReplay& replay) : replay_(replay) {}
  ~ReplayWorker() { Stop(); }
  ReplayWorker(const ReplayWorker&) = delete;
  ReplayWorker& operator=(const ReplayWorker&) = delete;

  void Start();
  // Stops the replay and returns once the worker has ended.
  void Stop();

 private:
  void Loop();

  ScanReplay& replay_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ostrel
