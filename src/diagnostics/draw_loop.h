// The drawing test's worker: the window hands its input and requests over through an inbox,
// in the order they happened; the worker applies them at the start of each frame, composes
// the frame and has it painted, until it is told to stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

#include "diagnostics/draw_setup.h"
#include "diagnostics/draw_strokes.h"
#include "platform/manual_reset_event.h"

namespace ostrel {

struct ClearRequest {};
struct PenRequest {
  PenSetup setup;
  bool dotsMode = false;
};
using DrawRequest = std::variant<TouchInput, ClearRequest, PenRequest>;

// Filled by the window's thread, emptied by the worker. Thread-safe.
class DrawInbox {
 public:
  void Touch(const TouchInput& input);
  void Clear();
  // A new pen or dots mode: the strokes restart with it.
  void NewPen(const PenSetup& setup, bool dotsMode);
  void RequestStop();

  bool StopRequested() const;
  // Whether input arrived since the last call.
  bool TakeInputArrived();
  std::vector<DrawRequest> TakeAll();
  // Waits `duration`, or less when stop is requested.
  void Pause(std::chrono::milliseconds duration);

 private:
  mutable std::mutex mutex_;
  std::condition_variable stopChanged_;
  std::vector<DrawRequest> pending_;
  bool inputArrived_ = false;
  bool stop_ = false;
};

inline constexpr std::chrono::milliseconds kIdleWait{1};
inline constexpr std::chrono::milliseconds kFrameWait{5};

class DrawWorker {
 public:
  // Paints one frame's plan with this pen onto the canvas and shows it.
  using Painter = std::function<void(const FramePlan& plan, const PenSetup& pen, bool dotsMode)>;

  DrawWorker(DrawInbox& inbox, const PenSetup& pen, bool dotsMode)
      : inbox_(inbox), pen_(pen), dotsMode_(dotsMode) {}

  // Frames until stop is requested; then sets `stopped`.
  void Run(const Painter& paint, ManualResetEvent& stopped);

  // One frame without the waits: what arrived is applied in order, then the frame is composed.
  FramePlan Frame();

  const DrawingState& State() const { return state_; }
  const PenSetup& Pen() const { return pen_; }
  bool DotsMode() const { return dotsMode_; }

 private:
  DrawInbox& inbox_;
  DrawingState state_;
  PenSetup pen_;
  bool dotsMode_;
};

// The window's side of the stop: reset `stopped`, ask the worker to stop and wait until it
// has left its loop.
void StopDrawWorker(DrawInbox& inbox, ManualResetEvent& stopped);

}  // namespace ostrel
