/*
 * Records and processes the frame's live raw scan output. Start opens the recorder, installs a
 * handler that routes every raw report into the shared Sink, and then switches the output on; Stop
 * undoes these steps in reverse. The Sink's pipeline pointer is the stop signal: each delivery
 * checks it under the sink's mutex, so a report still in flight after Stop writes and processes
 * nothing.
 */
#include "simulation/live_recording.h"

#include <thread>

#include "link/errors.h"
#include "link/touch_device.h"
#include "simulation/frame_ops.h"

namespace ostrel {

LiveRecording::LiveRecording(CTouchDevice& device, ScanPipeline& pipeline)
    : device_(device),
      pipeline_(pipeline),
      sleep_([](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }) {}

LiveRecording::~LiveRecording() {
  // Stopping from the destructor keeps the recording.
  if (running_) Stop(nullptr);
}

bool LiveRecording::Start(int mode, const std::string& path, bool overwrite, std::string* error) {
  failure_ = LiveStartFailure::kNone;
  if (running_) {
    if (error != nullptr) *error = "the frame's raw scan output is already being recorded";
    return false;
  }
  // The recording is created before the frame is asked for anything, so a target that cannot be
  // written never switches the output on.
  if (!sink_->recorder.Start(path, overwrite, error)) {
    failure_ = LiveStartFailure::kRecording;
    return false;
  }
  {
    std::lock_guard lock(sink_->mutex);
    sink_->pipeline = &pipeline_;
    sink_->frames = 0;
    sink_->lastReport = std::chrono::steady_clock::now();
  }
  device_.Link().SetRawReportHandler([sink = sink_](const Report& r) { Deliver(*sink, r); });
  if (const int r = SetRawScanOutput(device_, mode); r != kOk) {
    device_.Link().SetRawReportHandler(nullptr);
    {
      std::lock_guard lock(sink_->mutex);
      sink_->pipeline = nullptr;
    }
    sink_->recorder.Abandon();
    failure_ = LiveStartFailure::kFrame;
    if (error != nullptr) {
      *error =
          std::string("the frame did not switch on its raw scan output (") + ErrorName(r) + ")";
    }
    return false;
  }
  running_ = true;
  return true;
}

bool LiveRecording::Stop(std::string* error, bool keep) {
  if (!running_) return true;
  running_ = false;
  // Reports arriving during this pause are still written and processed.
  sleep_(kSettleBeforeStop);
  SetRawScanOutput(device_, kRawScanOff);  // a frame that is gone stops sending anyway
  device_.Link().SetRawReportHandler(nullptr);
  {
    std::lock_guard lock(sink_->mutex);
    sink_->pipeline = nullptr;
  }
  if (keep) return sink_->recorder.Finish(error);
  sink_->recorder.Abandon();
  return true;
}

void LiveRecording::OnRawReport(const Report& report) {
  Deliver(*sink_, report);
}

void LiveRecording::SetFrameLimit(std::uint64_t frames) {
  std::lock_guard lock(sink_->mutex);
  sink_->frameLimit = frames;
}

std::chrono::steady_clock::time_point LiveRecording::LastReport() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->lastReport;
}

std::uint64_t LiveRecording::FramesRecorded() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->frames;
}

void LiveRecording::Deliver(Sink& sink, const Report& report) {
  std::lock_guard lock(sink.mutex);
  if (sink.pipeline == nullptr) return;
  sink.lastReport = std::chrono::steady_clock::now();
  // Past the limit, reports still move lastReport but are neither written nor processed: with a
  // limit of 2, the second frame end is written and applied and everything after it is dropped.
  if (sink.frameLimit != 0 && sink.frames >= sink.frameLimit) return;
  sink.recorder.Write(report);
  // Frame ends are counted after they are written, so frames is the number recorded.
  if (KindOfRecord(report) == ScanRecordKind::kFrameEnd) ++sink.frames;
  sink.pipeline->Apply(report);
}

}  // namespace ostrel
