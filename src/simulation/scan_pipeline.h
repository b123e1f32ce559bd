// The processing of the raw scan records of a run, the same for the frame's live output and
// for a replayed file: records fill the tables, and each frame end runs the touch location
// (blocked beams, extraction, tracking) unless the drawing has not yet taken the previous
// result. The drawing takes its picture through TakePicture. Safe to use from the worker
// that feeds records and the thread that draws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "simulation/beam_model.h"
#include "simulation/blocked_beams.h"
#include "simulation/scan_records.h"
#include "simulation/touch_extraction.h"
#include "simulation/touch_tracker.h"
#include "transport/report.h"

namespace ostrel {

enum class FrameResult {
  kNoFrame,  // the record was not a frame end
  kLocated,  // a frame end, located
  kSkipped,  // a frame end while the drawing had not taken the last result
  kNoModel,  // a frame end before a run's model was given
};

// What one repaint shows.
struct SimulationPicture {
  int frameCounter = 0;
  int frameNumber = 0;
  std::array<std::uint8_t, kBeamTableSize> levels{};
  FrameOutlines frameOutlines;                            // the frame's own outlines
  std::array<Outline, kMaxFrameTouches> touchOutlines{};  // the located touches
  int touchOutlineCount = 0;
  std::array<ReportedPoint, kReportedPoints> points{};
  // Of the last located frame.
  std::array<int, 2> blocked{};
};

class ScanPipeline {
 public:
  // Locates touches with the touch-point extraction of its own.
  ScanPipeline();
  // Locates touches with `extraction`, which outlives the pipeline.
  explicit ScanPipeline(TouchExtraction& extraction) : extraction_(extraction) {}
  ScanPipeline(const ScanPipeline&) = delete;
  ScanPipeline& operator=(const ScanPipeline&) = delete;

  // A run starts with this model: the tables, the frame counter, the tracker and the
  // extraction start afresh, and the ready flag is set so that the first frame is located.
  void BeginRun(BeamModel model);

  // One record, from the frame or from the file.
  FrameResult Apply(const Report& record);

  // Called after every frame end, on the thread that applied it (the link's reader for the
  // frame's output), outside the pipeline's lock: a drawing waits on it instead of polling.
  void SetFrameEndListener(std::function<void()> listener);
  // Frame ends applied since the pipeline was made; it only grows.
  std::uint64_t FrameEndsSeen() const;

  int FrameCounter() const;
  void SetFrameCounter(int counter);

  // The drawing's hand-over: copies what a repaint shows and empties the reported points;
  // when the repaint drew the model (ADC data), also empties both outline lists and sets the
  // ready flag, so that the next frame is located.
  void TakePicture(SimulationPicture& out, bool modelDrawn);

  bool Ready() const;
  TrackResult LastTracks() const;
  // The model of the current run (not changed while the run lasts).
  const BeamModel& Model() const { return model_; }
  const TouchExtraction& Extraction() const { return extraction_; }

 private:
  FrameResult EndFrame();

  std::unique_ptr<TouchExtraction> ownExtraction_;
  TouchExtraction& extraction_;
  mutable std::mutex mutex_;
  BeamModel model_;
  ScanTables tables_;
  BlockedBeams blocked_;
  TouchTracker tracker_;
  std::array<TouchHint, kMaxFrameTouches> hints_{};
  ExtractionOutput output_;
  TrackResult tracks_;
  FrameOutlines frameOutlines_;
  int touchOutlineCount_ = 0;
  int frameCounter_ = 0;
  bool ready_ = true;
  std::uint64_t frameEnds_ = 0;
  std::mutex listenerMutex_;
  std::function<void()> frameEndListener_;
};

}  // namespace ostrel
