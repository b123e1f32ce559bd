/*
 * Turns records into located touches under one mutex. Apply feeds the tables, and at each frame
 * end EndFrame runs blocked beams, extraction and tracking once per hand-over; TakePicture copies
 * the results out and sets the ready flag again. The frame-end listener runs after mutex_ is
 * released, under its own mutex.
 */
#include "simulation/scan_pipeline.h"

#include <algorithm>
#include <span>
#include <utility>

namespace ostrel {

ScanPipeline::ScanPipeline()
    : ownExtraction_(std::make_unique<ShadowTouchExtraction>()), extraction_(*ownExtraction_) {}

void ScanPipeline::BeginRun(BeamModel model) {
  std::lock_guard lock(mutex_);
  model_ = std::move(model);
  tables_.Clear();
  blocked_.Prepare(model_);
  tracker_.Clear();
  extraction_.Reset();
  output_ = ExtractionOutput{};
  tracks_ = TrackResult{};
  frameOutlines_ = FrameOutlines{};
  touchOutlineCount_ = 0;
  frameCounter_ = 0;
  // frameEnds_ is not reset, so FrameEndsSeen counts across runs.
  ready_ = true;
}

FrameResult ScanPipeline::Apply(const Report& record) {
  FrameResult result;
  {
    std::lock_guard lock(mutex_);
    if (tables_.Apply(record) != ScanRecordKind::kFrameEnd) return FrameResult::kNoFrame;
    ++frameEnds_;
    result = EndFrame();
  }
  std::lock_guard lock(listenerMutex_);
  // The listener is called for skipped and unmodelled frame ends too.
  if (frameEndListener_) frameEndListener_();
  return result;
}

void ScanPipeline::SetFrameEndListener(std::function<void()> listener) {
  std::lock_guard lock(listenerMutex_);
  frameEndListener_ = std::move(listener);
}

std::uint64_t ScanPipeline::FrameEndsSeen() const {
  std::lock_guard lock(mutex_);
  return frameEnds_;
}

FrameResult ScanPipeline::EndFrame() {
  // The counter and the frame's own outlines advance on every frame end, including those where
  // location is skipped.
  ++frameCounter_;
  tables_.DecodeOutlines(frameOutlines_);
  if (model_.Empty()) return FrameResult::kNoModel;
  if (!ready_) return FrameResult::kSkipped;
  ready_ = false;
  blocked_.Compute(model_, tables_.levels);
  // The hints come from the tracker's state before this frame.
  const int hints = tracker_.Hints(hints_);
  const ExtractionInput in{
      model_, blocked_, tables_.levels,
      std::span<const TouchHint>(hints_.data(), static_cast<std::size_t>(hints))};
  output_.count = 0;
  extraction_.Extract(in, output_);
  // A count from the extraction outside 0..kMaxFrameTouches is clamped before tracking: -1 gives
  // 0.
  const int located = std::clamp(output_.count, 0, kMaxFrameTouches);
  tracks_ = tracker_.Track(
      std::span<const TouchRecord>(output_.touches.data(), static_cast<std::size_t>(located)));
  touchOutlineCount_ = located;
  return FrameResult::kLocated;
}

int ScanPipeline::FrameCounter() const {
  std::lock_guard lock(mutex_);
  return frameCounter_;
}

void ScanPipeline::SetFrameCounter(int counter) {
  std::lock_guard lock(mutex_);
  frameCounter_ = counter;
}

void ScanPipeline::TakePicture(SimulationPicture& out, bool modelDrawn) {
  std::lock_guard lock(mutex_);
  out.frameCounter = frameCounter_;
  out.frameNumber = tables_.frameNumber;
  out.levels = tables_.levels;
  out.frameOutlines = frameOutlines_;
  out.touchOutlines = output_.outlines;
  out.touchOutlineCount = touchOutlineCount_;
  out.points = tables_.points;
  out.blocked = {blocked_.BlockedCount(kScanX), blocked_.BlockedCount(kScanY)};
  // The reported points are emptied on every picture, so each point is handed over once.
  tables_.ClearPoints();
  if (modelDrawn) {
    frameOutlines_.count = 0;
    touchOutlineCount_ = 0;
    ready_ = true;
  }
}

bool ScanPipeline::Ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

TrackResult ScanPipeline::LastTracks() const {
  std::lock_guard lock(mutex_);
  return tracks_;
}

}  // namespace ostrel
