/*
 * Runs the simulation page's logic without a window. ReadControls stores the source, kind and
 * speed. Start checks the frame with PrepareRun, asks the host for a file, sets the view and
 * begins the pipeline's run, then either builds a ScanReplay driven by a ReplayWorker thread or
 * starts a LiveRecording. The pause and step controls reach only a replay. The view sits under
 * viewMutex_ because keys, the wheel and the drawing may use it from different threads.
 */
#include "simulation/simulation_page.h"

#include <charconv>
#include <climits>
#include <filesystem>

#include "platform/ui_text.h"
#include "simulation/default_extraction.h"
#include "simulation/frame_ops.h"
#include "simulation/record_file.h"
#include "simulation/run_setup.h"

namespace ostrel {

namespace {

// When the current folder cannot be read, the bare name is returned, so the default path is then
// relative.
std::string InWorkingFolder(const char* name) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  return ec ? std::string(name) : (folder / name).string();
}

}  // namespace

// Spaces around the number are trimmed and the rest must be digits: " 250 " gives 250, while "12a"
// and "+5" give 0, since from_chars takes no plus sign.
int ParseSpeedText(const std::string& text) {
  const std::size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return 0;
  const std::size_t to = text.find_last_not_of(' ') + 1;
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data() + from, text.data() + to, v);
  // An overflowing number is held at INT_MAX, or at 0 when it is negative: "99999999999999999999"
  // gives INT_MAX.
  if (ec == std::errc::result_out_of_range) return text[from] == '-' ? 0 : INT_MAX;
  if (ec != std::errc() || end != text.data() + to) return 0;
  if (v < 0) return 0;
  return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

SimulationPage::SimulationPage(CTouchDevice& device, SimulationPageHost& host)
    : device_(device),
      host_(host),
      extraction_(MakeTouchExtraction()),
      pipeline_(*extraction_),
      recordingPath_(InWorkingFolder(kRecordFileName)),
      replayPath_(recordingPath_) {}

SimulationPage::~SimulationPage() {
  Exit();
}

void SimulationPage::ReadControls(SimSource source, int kind, const std::string& speedText) {
  source_ = source;
  // Any kind other than PIT counts as ADC.
  kind_ = kind == kSimKindPit ? kSimKindPit : kSimKindAdc;
  speedMs_ = ParseSpeedText(speedText);
  if (replay_) replay_->SetSpeed(speedMs_);
}

// A second Start while running does nothing. Every early return comes before the view or pipeline
// is touched, so a failed or cancelled start changes neither.
bool SimulationPage::Start(int screenWidth) {
  if (running_) return false;
  // The frame first, as the original does: a frame that cannot run the simulation says so
  // before anyone chooses a file.
  RunLayout layout;
  const RunSetup setup = PrepareRun(device_, layout);
  if (setup.status != RunSetupStatus::kReady) {
    host_.ShowMessage(Tr(kOpenDeviceFailedText) + "\n" + setup.reason);
    return false;
  }
  // Then the file; a cancelled choice switches nothing on.
  RecordingTarget target;
  if (source_ == SimSource::kDevice) {
    target = host_.AskRecordingPath(recordingPath_);
    if (target.path.empty()) return false;
    recordingPath_ = target.path;
  } else {
    const std::string chosen = host_.AskReplayPath(replayPath_);
    if (chosen.empty()) return false;
    replayPath_ = chosen;
  }
  info_ = layout.info;
  {
    std::lock_guard lock(viewMutex_);
    view_ = SimulationView::ForRun(screenWidth, layout.model);
  }
  pipeline_.BeginRun(std::move(layout.model));

  // The replay is built before the worker that holds a reference to it. A pause pressed before the
  // start carries over through paused_.
  if (source_ == SimSource::kFile) {
    replay_ = std::make_unique<ScanReplay>(pipeline_, replayPath_);
    replay_->SetSpeed(speedMs_);
    if (paused_) replay_->TogglePause();
    worker_ = std::make_unique<ReplayWorker>(*replay_);
    worker_->Start();
  } else {
    live_ = std::make_unique<LiveRecording>(device_, pipeline_);
    std::string error;
    if (!live_->Start(RawScanModeOfKind(kind_), recordingPath_, target.replace, &error)) {
      // LastFailure picks the message: the file could not be created, or the device could not be
      // opened.
      const bool file = live_->LastFailure() == LiveStartFailure::kRecording;
      live_.reset();
      host_.ShowMessage(Tr(file ? kCreateFileFailedText : kOpenDeviceFailedText) + "\n" + error);
      return false;
    }
  }
  running_ = true;
  return true;
}

void SimulationPage::TogglePause() {
  // paused_ flips even without a replay, so a replay started later begins paused.
  paused_ = !paused_;
  if (replay_) replay_->TogglePause();
}

void SimulationPage::StepForward() {
  if (replay_) replay_->StepForward();
}

void SimulationPage::StepBack() {
  if (replay_) replay_->StepBack();
}

void SimulationPage::Exit() {
  if (live_) {
    std::string error;
    // A recording that could not be put in place says why; the old file stays as it was.
    if (!live_->Stop(&error)) host_.ShowMessage(error);
    live_.reset();
  }
  // The worker thread is stopped and joined before the replay it ticks is destroyed.
  if (worker_) {
    worker_->Stop();
    worker_.reset();
  }
  replay_.reset();
}

std::string SimulationPage::Problem(std::chrono::steady_clock::time_point now) const {
  if (replay_) return replay_->Problem();
  // A live run reports silence once no report has arrived for longer than kSimSilence.
  if (live_ && now - live_->LastReport() > kSimSilence) return kSimNoScanData;
  return {};
}

SimulationView SimulationPage::View() const {
  // Returns a copy under the lock, so the drawing gets an origin and scale from the same moment.
  std::lock_guard lock(viewMutex_);
  return view_;
}

void SimulationPage::MoveView(ViewKey key) {
  std::lock_guard lock(viewMutex_);
  view_.Move(key);
}

void SimulationPage::ZoomView(bool forward) {
  std::lock_guard lock(viewMutex_);
  view_.Zoom(forward);
}

}  // namespace ostrel
