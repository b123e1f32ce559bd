// capture: listens to a frame without asking it anything and records what it sends (touch,
// hotkey and position reports, raw scan data) into a capture file, until a time, a number of
// reports or Ctrl+C. The headless counterpart of watching a frame.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture_recorder.h"
#include "cli/cli.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

struct CaptureArgs {
  std::string file;
  std::string seconds;
  std::string frames;
};

constexpr int kMaxSeconds = 7 * 24 * 3600;
constexpr int kMaxFrames = 1'000'000'000;

int CaptureCommand(CommandLine& line, const CaptureArgs& args) {
  if (line.CaptureGiven()) {
    Fail("capture writes FILE.pcap itself: give the file once, without --capture");
    return kExitUsage;
  }
  if (args.file.empty()) {
    Fail("no file name given");
    return kExitUsage;
  }
  int seconds = 0;
  int frames = 0;
  if (!args.seconds.empty() && !ParseWholeNumber(args.seconds, 1, kMaxSeconds, seconds)) {
    Fail("--seconds wants a whole number from 1 to " + std::to_string(kMaxSeconds) + ", not \"" +
         args.seconds + "\"");
    return kExitUsage;
  }
  if (!args.frames.empty() && !ParseWholeNumber(args.frames, 1, kMaxFrames, frames)) {
    Fail("--frames wants a whole number from 1 to " + std::to_string(kMaxFrames) + ", not \"" +
         args.frames + "\"");
    return kExitUsage;
  }
  SetCaptureFile(args.file);
  std::string error;
  if (!SetUpLink(line.Where(), line.Frame(), &error)) {
    Fail(error);
    return kExitUsage;
  }
  CHidLink& link = GetHidLink();
  // Opened only: a frame of the usual vendor is taken without a word to it.
  if (!link.FindAndOpen()) {
    FailNoFrame(ERR_NO_DEVICE);
    return kExitFailed;
  }
  const auto recorder = capture::ProcessCaptureRecorder();
  recorder->LimitReportsIn(static_cast<std::uint64_t>(frames));

  const std::atomic<bool>& interrupted = CatchInterrupt();
  std::fprintf(
      stderr, "capturing what %s sends into %s %s\n", Printable(link.Identity().devicePath).c_str(),
      Printable(args.file).c_str(),
      seconds > 0 ? ("for " + std::to_string(seconds) + " s").c_str() : "until interrupted");

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  auto nextLook = start;
  bool gone = false;
  while (!interrupted) {
    const capture::CaptureStatus s = recorder->Status();
    if (!s.error.empty()) break;  // said at the end
    if (frames > 0 && s.reportsIn >= static_cast<std::uint64_t>(frames)) break;
    const auto now = Clock::now();
    if (seconds > 0 && now >= end) break;
    if (now >= nextLook) {
      // A frame that left is looked for again now and then, as a watching person would.
      const bool open = link.IsOpen() || link.FindAndOpen();
      if (open == gone) {
        std::fprintf(stderr, open ? "the frame is back\n" : "the frame left; waiting for it\n");
        gone = !open;
      }
      nextLook = now + std::chrono::seconds(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  link.Shutdown();
  const capture::CaptureStatus s = recorder->Status();
  if (!s.error.empty()) return kExitFailed;  // FinishFrameSession says where it stopped
  std::printf("%llu reports from the frame, %llu packets in %s\n",
              static_cast<unsigned long long>(s.reportsIn),
              static_cast<unsigned long long>(s.packets), Printable(args.file).c_str());
  return kExitOk;
}

}  // namespace

void AddCaptureCommand(CommandLine& line) {
  auto args = std::make_shared<CaptureArgs>();
  CLI::App* cmd = line.Add(nullptr, "capture", "capture [--seconds N] [--frames N] FILE.pcap",
                           "record what the frame sends, asking it nothing, until Ctrl+C");
  line.Completes(cmd->add_option("FILE", args->file, "the capture file to write (pcap, usbmon)")
                     ->type_name("")
                     ->required(),
                 Files("*.pcap"));
  AddValue(cmd, "--seconds", args->seconds, "N", "stop after N seconds");
  AddValue(cmd, "--frames", args->frames, "N", "stop after N reports from the frame");
  line.Runs(cmd, Needs::kNothing, [&line, args] { return CaptureCommand(line, *args); });
}

}  // namespace ostrel::cli
