/*
 * Passes the window's touches, clears and pen changes to the worker through one mutex-guarded
 * queue, and runs the worker's frame loop. The stop flag and its condition variable let waits end
 * early and let the window block until the loop has ended.
 */
#include "diagnostics/draw_loop.h"

#include <utility>

namespace ostrel {

void DrawInbox::Touch(const TouchInput& input) {
  std::lock_guard lock(mutex_);
  pending_.emplace_back(input);
  inputArrived_ = true;
}

void DrawInbox::Clear() {
  std::lock_guard lock(mutex_);
  pending_.emplace_back(ClearRequest{});
}

void DrawInbox::NewPen(const PenSetup& setup, bool dotsMode) {
  std::lock_guard lock(mutex_);
  pending_.emplace_back(PenRequest{setup, dotsMode});
}

void DrawInbox::RequestStop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Notified after unlocking; Pause's predicate still catches a stop set before it began to wait.
  stopChanged_.notify_all();
}

bool DrawInbox::StopRequested() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

bool DrawInbox::TakeInputArrived() {
  std::lock_guard lock(mutex_);
  return std::exchange(inputArrived_, false);
}

std::vector<DrawRequest> DrawInbox::TakeAll() {
  std::lock_guard lock(mutex_);
  // Swaps in an empty vector, so each request is handed out exactly once.
  return std::exchange(pending_, {});
}

void DrawInbox::Pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  stopChanged_.wait_for(lock, duration, [this] { return stop_; });
}

FramePlan DrawWorker::Frame() {
  for (const DrawRequest& request : inbox_.TakeAll()) {
    if (const auto* input = std::get_if<TouchInput>(&request)) {
      state_.Input(*input);
    } else if (std::holds_alternative<ClearRequest>(request)) {
      state_.Clear();
    } else if (const auto* pen = std::get_if<PenRequest>(&request)) {
      pen_ = pen->setup;
      dotsMode_ = pen->dotsMode;
      state_.RestartStrokes();
    }
  }
  return state_.ComposeFrame(dotsMode_);
}

void DrawWorker::Run(const Painter& paint, ManualResetEvent& stopped) {
  while (!inbox_.StopRequested()) {
    // Pending input skips the idle wait.
    if (!inbox_.TakeInputArrived()) inbox_.Pause(kIdleWait);
    const FramePlan plan = Frame();
    paint(plan, pen_, dotsMode_);
    // With no input a frame waits kIdleWait plus kFrameWait, about 6 ms; with input, only
    // kFrameWait.
    inbox_.Pause(kFrameWait);
  }
  stopped.Set();
}

void StopDrawWorker(DrawInbox& inbox, ManualResetEvent& stopped) {
  // Reset before the request, so that a Set left over from an earlier run cannot end this wait
  // early.
  stopped.Reset();
  inbox.RequestStop();
  stopped.Wait();
}

}  // namespace ostrel
