// SimulationPage: the simulation page without its window. It reads the frame's layout when a
// run starts, then either records and processes the frame's raw scan output (device data) or
// replays a recording (file data) with pause, single steps and the pause after each frame,
// and gives the drawing its pictures through the pipeline. A run lasts until the page exits.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "link/device_info.h"
#include "platform/ui_text.h"
#include "simulation/live_recording.h"
#include "simulation/scan_pipeline.h"
#include "simulation/scan_replay.h"
#include "simulation/simulation_view.h"
#include "simulation/touch_extraction.h"

namespace ostrel {

class CTouchDevice;

// Control numbers of the page.
enum SimulationControl : int {
  kSimExit = 1068,
  kSimStart = 1069,
  kSimDeviceData = 2033,
  kSimFileData = 2034,
  kSimAdc = 2031,
  kSimPit = 2032,
  kSimSpeed = 2555,
  kSimPause = 1070,
  kSimForward = 1071,
  kSimBack = 1072,
  kSimSave = 1074,
};

inline constexpr const char* kSimPauseText = OSTREL_TR("ostrel", "暂停");
// Shown while a device run has heard nothing from the frame for kSimSilence.
inline constexpr const char* kSimNoScanData = OSTREL_TR("ostrel", "no scan data from the frame");
inline constexpr std::chrono::seconds kSimSilence{1};
inline constexpr const char* kSimContinueText = OSTREL_TR("ostrel", "继续");

enum class SimSource { kDevice = 0, kFile = 1 };
// Data kinds: what the frame is asked for (kind + 1) and whether the model is drawn.
inline constexpr int kSimKindAdc = 0;
inline constexpr int kSimKindPit = 1;

struct RecordingTarget {
  std::string path;      // empty: cancelled
  bool replace = false;  // the person agreed to replace the file there
};

// What the page needs from its window.
class SimulationPageHost {
 public:
  virtual ~SimulationPageHost() = default;
  // Where device data are recorded, starting from `proposed`. The window asks before an
  // existing file is replaced.
  virtual RecordingTarget AskRecordingPath(const std::string& proposed) = 0;
  // Which recording file data replay; empty when cancelled.
  virtual std::string AskReplayPath(const std::string& proposed) = 0;
  // A message box.
  virtual void ShowMessage(const std::string& text) = 0;
};

class SimulationPage {
 public:
  SimulationPage(CTouchDevice& device, SimulationPageHost& host);
  // Ends a run still going, as Exit does.
  ~SimulationPage();
  SimulationPage(const SimulationPage&) = delete;
  SimulationPage& operator=(const SimulationPage&) = delete;

  // The controls, as the window reads them; the speed is the edit's text (a whole number of
  // milliseconds; anything else counts as 0, below 0 as 0).
  void ReadControls(SimSource source, int kind, const std::string& speedText);
  // "开始": reads the frame's layout, builds the model and starts the run. False (the reason
  // shown in a box, or the choice of file cancelled) leaves "开始" enabled.
  bool Start(int screenWidth);
  // "暂停" / "继续".
  void TogglePause();
  void StepForward();  // "向前"
  void StepBack();     // "后退"
  // "退出" and Escape: the frame's raw scan output off, the handler removed, the replay
  // stopped and waited for, the recording put in place. Safe to call again.
  void Exit();

  bool Running() const { return running_; }
  bool StartEnabled() const { return !running_; }
  bool Paused() const { return paused_; }
  // "向前", "后退" and "保存" are enabled while paused.
  bool StepsEnabled() const { return paused_; }
  const char* PauseText() const { return paused_ ? kSimContinueText : kSimPauseText; }
  SimSource Source() const { return source_; }
  int Kind() const { return kind_; }
  int SpeedMs() const { return speedMs_; }
  // Only ADC data draw the model (and so only they let the next frame be located).
  bool DrawsModel() const { return kind_ == kSimKindAdc; }

  ScanPipeline& Pipeline() { return pipeline_; }
  const TouchExtraction& Extraction() const { return *extraction_; }
  // The device information of the run's start.
  const DeviceInfo& Info() const { return info_; }
  // Why nothing new comes at `now`: a recording that cannot be opened, a frame that has sent
  // nothing for a while (unplugged, or its output switched off); empty otherwise.
  std::string Problem(std::chrono::steady_clock::time_point now) const;
  const std::string& RecordingPath() const { return recordingPath_; }
  const std::string& ReplayPath() const { return replayPath_; }

  // The view: set when a run starts, moved by the keys and the wheel (any thread).
  SimulationView View() const;
  void MoveView(ViewKey key);
  void ZoomView(bool forward);

 private:
  CTouchDevice& device_;
  SimulationPageHost& host_;
  std::unique_ptr<TouchExtraction> extraction_;
  ScanPipeline pipeline_;
  SimSource source_ = SimSource::kDevice;
  int kind_ = kSimKindAdc;
  int speedMs_ = ScanReplay::kInitialSpeedMs;
  bool running_ = false;
  bool paused_ = false;
  DeviceInfo info_;
  std::string recordingPath_;
  std::string replayPath_;
  std::unique_ptr<LiveRecording> live_;
  std::unique_ptr<ScanReplay> replay_;
  std::unique_ptr<ReplayWorker> worker_;
  mutable std::mutex viewMutex_;
  SimulationView view_;
};

// The speed edit's text as milliseconds: a whole number, else 0; below 0 counts as 0.
int ParseSpeedText(const std::string& text);

}  // namespace ostrel
