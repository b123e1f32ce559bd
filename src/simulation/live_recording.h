// Device data: the frame's raw scan output, recorded to "data.dat" as received and processed
// as it arrives. The link hands over every report whose byte 0 is neither 0xFD nor 0xFB
// (the raw-report handler); the reader thread writes and processes it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "simulation/record_file.h"
#include "simulation/scan_pipeline.h"

namespace ostrel {

class CTouchDevice;

// Why a start failed.
enum class LiveStartFailure {
  kNone,
  kRecording,  // the recording could not be created
  kFrame,      // the frame did not switch its raw scan output on
};

class LiveRecording {
 public:
  using SleepFunction = std::function<void(std::chrono::milliseconds)>;
  // Before the output is switched off at the end, as the page lets its last repaint finish.
  static constexpr std::chrono::milliseconds kSettleBeforeStop{100};

  LiveRecording(CTouchDevice& device, ScanPipeline& pipeline);
  // Stops a recording still running.
  ~LiveRecording();
  LiveRecording(const LiveRecording&) = delete;
  LiveRecording& operator=(const LiveRecording&) = delete;

  void SetSleep(SleepFunction sleep) { sleep_ = std::move(sleep); }

  // Creates the recording at `path` (an existing one only with `overwrite`), installs the
  // raw-report handler and then switches the frame's raw scan output on in `mode`, so that
  // no report of the run is missed. On failure nothing stays changed: the handler is
  // removed, the new recording dropped, and `error` says why.
  bool Start(int mode, const std::string& path, bool overwrite, std::string* error);
  LiveStartFailure LastFailure() const { return failure_; }
  // Records and processes reports up to and including the n-th frame end of the run; the
  // reports after it are dropped (0: no end). Set before Start.
  void SetFrameLimit(std::uint64_t frames);
  // Frame ends recorded in this run.
  std::uint64_t FramesRecorded() const;
  // When the last report of the run came (the start, before the first).
  std::chrono::steady_clock::time_point LastReport() const;
  // Switches the output off, removes the handler and puts the recording in place; without
  // `keep` the recording is dropped and the target stays as it was (a run that ended short).
  bool Stop(std::string* error, bool keep = true);
  bool Running() const { return running_; }

  // What the handler does with each report while running: write it, then process it.
  void OnRawReport(const Report& report);
  std::uint64_t RecordsWritten() const { return sink_->recorder.RecordsWritten(); }

 private:
  // Shared with the installed handler: the link may still be delivering a report when the
  // handler is replaced, and that delivery must find the sink alive and told to stop.
  struct Sink {
    std::mutex mutex;
    ScanRecorder recorder;
    ScanPipeline* pipeline = nullptr;  // null while not running
    std::uint64_t frameLimit = 0;
    std::uint64_t frames = 0;
    std::chrono::steady_clock::time_point lastReport;
  };
  static void Deliver(Sink& sink, const Report& report);

  CTouchDevice& device_;
  ScanPipeline& pipeline_;
  std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
  SleepFunction sleep_;
  bool running_ = false;
  LiveStartFailure failure_ = LiveStartFailure::kNone;
};

}  // namespace ostrel
