#include "simulation/scan_replay.h"

namespace ostrel {

ReplayTick ScanReplay::Tick() {
  if (stop_.load()) return {ReplayEvent::kStopped, std::chrono::milliseconds(0)};
  if (!file_.IsOpen()) {
    std::string why;
    const bool opened = file_.Open(path_, &why);
    {
      std::lock_guard lock(problemMutex_);
      problem_ = opened ? std::string() : why;
    }
    // Not at once again: a missing file would keep a core busy until it appears.
    if (!opened) return {ReplayEvent::kNoFile, kBetweenPasses};
    next_ = frameStart_ = lastFrame_ = 0;
    pipeline_.SetFrameCounter(0);
    passes_.fetch_add(1);
  }

  // The controls act between frames, so a step back always starts from a frame's end.
  if (next_ == frameStart_) {
    if (paused_.load() && !step_.load()) return {ReplayEvent::kPaused, kPausedPoll};
    if (step_.load() && back_.exchange(false) && !StepBackOneFrame()) {
      EndPass();
      return {ReplayEvent::kPassEnded, kBetweenPasses};
    }
  }

  Report record{};
  for (int i = 0; i < kRecordsPerTick; ++i) {
    if (!file_.Read(next_, record)) {
      // The end of the file, also inside a frame: that frame is never shown.
      EndPass();
      return {ReplayEvent::kPassEnded, kBetweenPasses};
    }
    ++next_;
    if (KindOfRecord(record) != ScanRecordKind::kFrameEnd) {
      pipeline_.Apply(record);
      continue;
    }
    lastFrame_ = next_ - frameStart_;
    frameStart_ = next_;
    step_.store(false);
    auto wait = std::chrono::milliseconds(speed_.load());
    if (pipeline_.Apply(record) == FrameResult::kSkipped) wait += kSkippedFramePause;
    return {ReplayEvent::kFrame, wait};
  }
  return {ReplayEvent::kReading, std::chrono::milliseconds(0)};
}

// Back over the frame processed last, then on to the start of the frame before it. False
// when there is no earlier frame in the file.
bool ScanReplay::StepBackOneFrame() {
  std::uint64_t at = frameStart_ - lastFrame_;
  if (at == 0) return false;
  int frameEnds = lastFrame_ > 0 ? 2 : 1;
  --at;  // the end of the earlier frame
  Report record{};
  while (at > 0) {
    if (!file_.Read(at - 1, record)) return false;
    if (KindOfRecord(record) == ScanRecordKind::kFrameEnd) break;
    --at;
  }
  next_ = frameStart_ = at;
  lastFrame_ = 0;
  pipeline_.SetFrameCounter(pipeline_.FrameCounter() - frameEnds);
  return true;
}

void ScanReplay::EndPass() {
  file_.Close();
}

std::string ScanReplay::Problem() const {
  std::lock_guard lock(problemMutex_);
  return problem_;
}

void ReplayWorker::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Loop(); });
}

void ReplayWorker::Stop() {
  replay_.Stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ReplayWorker::Loop() {
  for (;;) {
    const ReplayTick t = replay_.Tick();
    if (t.event == ReplayEvent::kStopped) return;
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, t.wait, [this] { return stopping_; })) return;
  }
}

}  // namespace ostrel
