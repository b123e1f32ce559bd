// simulate record and simulate replay: the frame's raw scan output into a recording, and a
// recording through the touch location, without a window.
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/cli.h"
#include "link/touch_device.h"
#include "platform/whole_file.h"
#include "simulation/default_extraction.h"
#include "simulation/frame_ops.h"
#include "simulation/headless_replay.h"
#include "simulation/live_recording.h"
#include "simulation/run_setup.h"
#include "virtualframe/finger_script.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::cli {
namespace {

// Keys in the order they are written: frame first.
using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Set by the first SIGINT or SIGTERM. RecordCommand's wait loop checks it every 10 ms and ends the
// recording as interrupted.
std::atomic<bool> gInterrupted{false};

// The first interruption ends the recording in order; a second ends the program at once,
// leaving no temporary file behind.
void OnInterrupt(int sig) {
  // A signal that finds the flag already set removes the temporary files, restores the default
  // action and raises the same signal again, so the process ends by that signal.
  if (gInterrupted) {
    RemoveTemporaryFiles();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  gInterrupted = true;
}

// The option text as the parser fills it in. frames, kind and timeout are checked in
// RecordCommand, and kind defaults to adc.
struct RecordOptions {
  std::string path;
  std::string frames;
  std::string kind = "adc";
  std::string fingers;
  std::string timeout = "10";
  bool overwrite = false;
};

struct ReplayOptions {
  std::string path;
  bool asJson = false;
};

// The frame's layout and the model of it; false after saying why.
bool ReadLayout(RunLayout& layout) {
  // PrepareRun fills in layout, and only kReady counts as success. noFrame decides whether the
  // link error or the setup's own reason is reported.
  const RunSetup setup = PrepareRun(*GetTouchDevice(), layout);
  if (setup.status == RunSetupStatus::kReady) return true;
  if (setup.noFrame) {
    FailNoFrame(setup.linkError);
  } else {
    Fail(setup.reason);
  }
  return false;
}

// Checks every option before the frame is asked for anything. It then reads the layout, starts the
// pipeline, installs the signal handlers and starts the live recording. It polls until the frame
// limit is reached, a signal arrives or the frame falls silent, then stops and keeps the file only
// when the recording is whole.
int RecordCommand(const RecordOptions& o, FrameTransport& frame) {
  int frames = 0;
  if (!ParseWholeNumber(o.frames, 1, 10000000, frames)) {
    Fail("--frames wants a whole number from 1, not " + o.frames);
    return kExitUsage;
  }
  if (o.kind != "adc" && o.kind != "pit") {
    Fail("--kind wants adc or pit, not " + o.kind);
    return kExitUsage;
  }
  int timeoutSeconds = 0;
  if (!ParseWholeNumber(o.timeout, 1, 86400, timeoutSeconds)) {
    Fail("--timeout wants a whole number of seconds from 1, not " + o.timeout);
    return kExitUsage;
  }
  vf::FingerScript script;
  if (!o.fingers.empty()) {
    // frame.frame is set only for the built-in virtual frame. A finger script without one is a
    // usage error.
    if (!frame.frame) {
      Fail("--fingers puts fingers on the built-in virtual frame; --frame virtual… gives one");
      return kExitUsage;
    }
    std::string error;
    if (!vf::LoadFingerScript(o.fingers, script, &error)) {
      Fail(error);
      return kExitUsage;
    }
  }
  struct stat st {};
  // lstat finds the path itself and does not follow a symbolic link, so an existing link, even a
  // dangling one, also refuses the path unless --overwrite is given.
  if (!o.overwrite && ::lstat(o.path.c_str(), &st) == 0) {
    Fail(o.path + " already exists and is kept (--overwrite replaces it)");
    return kExitUsage;
  }

  RunLayout layout;
  if (!ReadLayout(layout)) return kExitFailed;
  auto extraction = MakeTouchExtraction();
  ScanPipeline pipeline(*extraction);
  // The model is moved into the pipeline, so layout.model is not used after this.
  pipeline.BeginRun(std::move(layout.model));
  // Before the recording's file exists, so that an interruption always ends it in order.
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // SA_NODEFER leaves the signal unblocked while OnInterrupt runs, so a second signal can reach
  // the handler and end the program.
  sa.sa_flags = static_cast<int>(SA_NODEFER);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  LiveRecording live(*GetTouchDevice(), pipeline);
  live.SetFrameLimit(static_cast<std::uint64_t>(frames));
  std::string error;
  const int mode = o.kind == "adc" ? kRawScanAdc : kRawScanPit;
  if (!live.Start(mode, o.path, o.overwrite, &error)) {
    Fail(error);
    // A failure on the recording side is counted as a usage error; any other start failure exits
    // as failed.
    return live.LastFailure() == LiveStartFailure::kRecording ? kExitUsage : kExitFailed;
  }
  // The script starts with the recording, so its time 0 is the recording's first frame.
  if (!o.fingers.empty()) frame.frame->PlayFingers(std::move(script));

  // The silence timer restarts whenever the frame count moves. With --timeout 10, the recording
  // gives up once 10 s pass without a new frame, however many frames came before.
  const auto silence = std::chrono::seconds(timeoutSeconds);
  std::uint64_t seen = 0;
  auto lastFrame = Clock::now();
  std::string missing;
  while (live.FramesRecorded() < static_cast<std::uint64_t>(frames)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (gInterrupted) {
      missing = "interrupted";
      break;
    }
    if (const std::uint64_t now = live.FramesRecorded(); now != seen) {
      seen = now;
      lastFrame = Clock::now();
    } else if (Clock::now() - lastFrame > silence) {
      missing = "no scanned frame came for " + std::to_string(timeoutSeconds) + " s";
      break;
    }
  }
  // Only a whole recording is put in place; one that ended short leaves the file as it was.
  const std::uint64_t recorded = live.FramesRecorded();
  // The second argument is true only when no reason to stop short was noted, so only a whole
  // recording is kept. If Stop itself fails, its error is reported instead of the reason.
  const bool placed = live.Stop(&error, missing.empty());
  if (!placed) {
    Fail(error);
    return kExitFailed;
  }
  if (!missing.empty()) {
    Fail(missing + " after " + std::to_string(recorded) + " of " + std::to_string(frames) +
         " frames: nothing recorded, " + o.path + " is as it was");
    return kExitFailed;
  }
  // Frames and records are counted separately by LiveRecording, and both are printed.
  std::printf("recorded %llu frames (%llu records) to %s\n",
              static_cast<unsigned long long>(recorded),
              static_cast<unsigned long long>(live.RecordsWritten()), o.path.c_str());
  return kExitOk;
}

// Millimetres to a hundredth, so that the JSON shows no float noise.
double Rounded(double mm) {
  // 12.3456 becomes 1234.56, which rounds to 1235 and gives back 12.35.
  return std::round(mm * 100.0) / 100.0;
}

json FrameJson(const FrameSummary& f) {
  json reported = json::array();
  for (const OutlinePoint& p : f.reported) reported.push_back({Rounded(p.x), Rounded(p.y)});
  json touches = json::array();
  for (const TouchRecord& t : f.touches) {
    // Touch fields are divided by 4 before rounding, so x = 1234 gives 308.5. PrintFrame divides
    // the same way.
    touches.push_back({{"id", t.Identity()},
                       {"state", t.state},
                       {"x", Rounded(t.x / 4.0)},
                       {"y", Rounded(t.y / 4.0)},
                       {"w", Rounded(t.w / 4.0)},
                       {"h", Rounded(t.h / 4.0)}});
  }
  // Because this is ordered_json, the keys come out in this order, with frame first.
  return {{"frame", f.frame},
          {"blocked", {f.blocked[0], f.blocked[1]}},
          {"reported", reported},
          {"touches", touches}};
}

void PrintFrame(const FrameSummary& f) {
  std::printf("frame %d (#%d): blocked X %d, Y %d; reported", f.frame, f.frameNumber, f.blocked[0],
              f.blocked[1]);
  if (f.reported.empty()) std::printf(" none");
  for (const OutlinePoint& p : f.reported) std::printf(" (%.1f, %.1f)", p.x, p.y);
  std::printf("; touches");
  if (f.touches.empty()) std::printf(" none");
  for (const TouchRecord& t : f.touches) {
    std::printf(" %d:%d (%.1f, %.1f) %.1f x %.1f", t.Identity(), t.state, t.x / 4.0, t.y / 4.0,
                t.w / 4.0, t.h / 4.0);
  }
  std::printf("\n");
}

// Opens the recording, reads the frame's layout, starts the pipeline and prints each whole scanned
// frame as text or as one JSON line. A file that yields no frame at all is refused as a usage
// error.
int ReplayCommand(const ReplayOptions& o) {
  auto extraction = MakeTouchExtraction();
  ScanPipeline pipeline(*extraction);
  HeadlessReplay replay(pipeline);
  std::string error;
  // The file first: one that cannot be read is refused before the frame is asked.
  if (!replay.Open(o.path, &error)) {
    Fail(error);
    return kExitUsage;
  }
  RunLayout layout;
  if (!ReadLayout(layout)) return kExitFailed;
  pipeline.BeginRun(std::move(layout.model));
  // When the extraction cannot locate touches, the notice is printed but the replay still runs.
  if (!extraction->Locates()) Fail(UnbuiltTouchExtraction::kNotice);

  FrameSummary frame;
  int frames = 0;
  // Next fills frame with the following whole scanned frame and returns false once the file is
  // used up.
  while (replay.Next(frame)) {
    ++frames;
    if (o.asJson) {
      std::printf("%s\n", FrameJson(frame).dump().c_str());
    } else {
      PrintFrame(frame);
    }
  }
  if (frames == 0) {
    // The records have no header to tell a recording by: one without a single whole scanned
    // frame is taken for what it most likely is, another kind of file.
    Fail(o.path + " holds no whole scanned frame: it is no recording of a frame's raw scan data");
    return kExitUsage;
  }
  // The closing count is printed only in text mode, so JSON output stays one object per line.
  if (!o.asJson) std::printf("%d frames\n", frames);
  return kExitOk;
}

}  // namespace

// Adds the simulate parent command with its two subcommands, record and replay, each with its own
// shared options.
void AddSimulateCommands(CommandLine& line) {
  CLI::App* simulate = line.Add(nullptr, "simulate", "simulate record|replay FILE ...",
                                "the frame's raw scan data: recorded, and replayed through the "
                                "touch location");

  auto record = std::make_shared<RecordOptions>();
  CLI::App* recordCmd = line.Add(
      simulate, "record",
      "simulate record FILE --frames N [--kind adc|pit] [--fingers FILE.json] [--overwrite] "
      "[--timeout S]",
      "record N scanned frames of the frame's raw scan output");
  // FILE is a required positional argument, and shell completion offers files matching *.dat.
  line.Completes(recordCmd->add_option("FILE", record->path, "the recording to write")
                     ->type_name("")
                     ->required(),
                 Files("*.dat"));
  AddValue(recordCmd, "--frames", record->frames, "N", "how many scanned frames")->required();
  AddValue(recordCmd, "--kind", record->kind, "adc|pit", "the beam levels asked for (default adc)");
  AddValue(recordCmd, "--fingers", record->fingers, "FILE.json",
           "a finger script the virtual frame plays from the recording's start");
  recordCmd->add_flag("--overwrite", record->overwrite, "replace FILE when it exists");
  AddValue(recordCmd, "--timeout", record->timeout, "S",
           "give up when no scanned frame comes for S seconds (default 10)");
  line.Runs(recordCmd, Needs::kFrame,
            [&line, record] { return RecordCommand(*record, line.Frame()); });

  auto replay = std::make_shared<ReplayOptions>();
  CLI::App* replayCmd = line.Add(simulate, "replay", "simulate replay FILE [--json]",
                                 "every frame of a recording once, located on the frame's layout");
  line.Completes(
      replayCmd->add_option("FILE", replay->path, "the recording")->type_name("")->required(),
      Files("*.dat"));
  replayCmd->add_flag("--json", replay->asJson, "one JSON object per scanned frame, one a line");
  line.Runs(replayCmd, Needs::kFrame, [replay] { return ReplayCommand(*replay); });
}

}  // namespace ostrel::cli
