// firmware check and firmware update.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>

#include "cli/cli.h"
#include "config/firmware_update.h"
#include "config/headless_update_host.h"
#include "link/errors.h"
#include "link/firmware_image.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

// Set by the signal handler and read by the update loop; being atomic, the handler's write is seen
// by the loop.
std::atomic<bool> gInterrupted{false};

// Only raises the flag: the update loop decides when it is safe to stop.
void OnInterrupt(int) {
  gInterrupted = true;
}

// Base 0 reads "0x1809" as hex and "6153" as decimal; `used` rejects trailing text such as
// "0x18zz", the bound rejects values above 16 bits, and the catch turns stoul's exceptions for no
// digits or overflow into false.
bool ParseRelease(const std::string& text, std::uint16_t& out) {
  try {
    std::size_t used = 0;
    const unsigned long v = std::stoul(text, &used, 0);
    if (used != text.size() || v > 0xFFFF) return false;
    out = static_cast<std::uint16_t>(v);
    return true;
  } catch (...) {
    return false;
  }
}

struct CheckOptions {
  std::string path;
  std::string release;
};

// Judges an image against the given loader release, or against every known one, printing a line
// per loader; the exit is OK when at least one loader takes the image whole.
int CheckCommand(const CheckOptions& o) {
  const std::string& path = o.path;
  const std::string& releaseText = o.release;
  std::vector<std::uint16_t> releases;
  if (!releaseText.empty()) {
    std::uint16_t r = 0;
    if (!ParseRelease(releaseText, r)) {
      Fail("--release wants a number such as 0x1809, not " + releaseText);
      return kExitUsage;
    }
    releases.push_back(r);
  } else {
    // Without --release, every known boot loader is tried.
    releases.assign(std::begin(kKnownLoaderReleases), std::end(kKnownLoaderReleases));
  }
  // A file larger than any image is still a file to judge: its size is the verdict. Anything
  // else that cannot be read (a device, a FIFO, a directory) is refused like a missing file.
  const UserFile file = ReadFirmwareFile(path);
  // A too-large file is still judged by its size; every other read error ends the command before
  // any loader is tried.
  const bool tooLarge = file.error == UserFileError::kTooLarge;
  if (!file && !tooLarge) {
    Fail(UnusableFirmwareFile(file));
    return kExitUsage;
  }
  if (!tooLarge) {
    std::printf("%s: %zu bytes\n", Printable(path).c_str(), file.bytes.size());
  } else if (file.size > 0) {
    std::printf("%s: %llu bytes, too large (at most %zu)\n", Printable(path).c_str(),
                static_cast<unsigned long long>(file.size), kImageMaxFileSize);
  } else {  // it grew while it was read
    std::printf("%s: more than %zu bytes, too large\n", Printable(path).c_str(), kImageMaxFileSize);
  }
  // fits: some loader took the image whole; sizeFits: some loader got past the size check, or a
  // single release was asked for and its line was printed anyway.
  bool fits = false;
  bool sizeFits = false;
  for (std::uint16_t release : releases) {
    const LoaderSizes sizes = ExpectedSizesFor(release);
    FirmwareImage image;
    // A too-large file is checked by size alone; when its size is unknown, one byte over the
    // maximum is passed so the size check still fails.
    const int r = tooLarge
                      ? CheckImageSize(file.size > 0 ? file.size : kImageMaxFileSize + 1, sizes)
                      : CheckFirmwareImage(file.bytes, sizes, image);
    // With --release given, a size failure is printed rather than skipped, and sizeFits is set so
    // the "no known boot loader" line does not follow.
    if (r == ERR_FW_SIZE && releaseText.empty()) continue;  // only list loaders that could take it
    sizeFits = true;
    if (r == kOk) {
      fits = true;
      std::printf("  boot loader 0x%04x: good (payload %u bytes, key 0x%02x, checksum 0x%04x)\n",
                  release, image.payloadLength, image.key, image.storedChecksum);
    } else {
      std::printf("  boot loader 0x%04x: %s\n", release, FirmwareFileMessage(r));
    }
  }
  if (!sizeFits) {
    std::printf("  no known boot loader takes an image of this size: %s\n",
                FirmwareFileMessage(ERR_FW_SIZE));
  }
  return fits ? kExitOk : kExitFailed;
}

// Prints the status lines as they change, and a progress bar on a terminal.
class UpdatePrinter {
 public:
  // Whether standard output (descriptor 1) is a terminal decides between the in-place bar and
  // plain progress lines.
  explicit UpdatePrinter(const FirmwareUpdateController& c) : c_(c), tty_(::isatty(1) != 0) {}

  // Each controller line is compared with what was last shown, and only the changed ones are
  // printed.
  void Update() {
    for (std::size_t i = 0; i < kUpdateLineCount; ++i) {
      const std::string& text = c_.Text(static_cast<UpdateLine>(i));
      if (text == shown_[i]) continue;
      const bool animated =
          i == 0 && Starts(text, "Detecting Equipment") && Starts(shown_[i], "Detecting Equipment");
      shown_[i] = text;
      // An emptied line is remembered, so that the same text reappearing later is printed again,
      // but nothing is printed for it.
      if (text.empty()) continue;
      if (animated && !tty_) continue;  // the dots only move on a terminal
      // The bar's line is ended first so the text does not write over it.
      ClearBar();
      if (animated) {
        std::printf("\r\033[K%s", Printable(text).c_str());
        inPlace_ = true;
      } else {
        EndInPlace();
        std::printf("%s\n", Printable(text).c_str());
      }
    }
    const int percent = static_cast<int>(c_.Progress());
    // A drop in progress, such as from 100 to 3, is the next board's transfer, so the plain output
    // starts its tenths again.
    if (percent < percent_) lastTenth_ = -1;  // the next board's transfer
    if (percent != percent_) {
      percent_ = percent;
      // 0% is remembered but not drawn.
      if (percent > 0) DrawProgress(percent);
    }
    std::fflush(stdout);
  }

  void Line(const std::string& text) {
    ClearBar();
    EndInPlace();
    std::printf("%s\n", Printable(text).c_str());
    std::fflush(stdout);
  }

 private:
  static bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

  void DrawProgress(int percent) {
    if (tty_) {
      EndInPlace();
      // The bar is 40 characters wide: 57% gives 57*40/100 = 22 '#' and 18 '.'.
      const int filled = percent * 40 / 100;
      std::printf("\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(40 - filled), '.').c_str(), percent);
      barShown_ = true;
      // At 100% the bar's line is ended so the next text starts on a line of its own.
      if (percent == 100) ClearBar();
    } else if (percent / 10 != lastTenth_ || percent == 100) {
      lastTenth_ = percent / 10;
      std::printf("progress %d%%\n", percent);
    }
  }
  // Ends the line the bar is drawn on, if one is shown.
  void ClearBar() {
    if (barShown_) std::printf("\n");
    barShown_ = false;
  }
  // Ends the line being redrawn in place, if there is one.
  void EndInPlace() {
    if (inPlace_) std::printf("\n");
    inPlace_ = false;
  }

  const FirmwareUpdateController& c_;
  const bool tty_;
  std::array<std::string, kUpdateLineCount> shown_;
  // -1 so the first reading, even 0, counts as a change.
  int percent_ = -1;
  int lastTenth_ = -1;
  bool barShown_ = false;
  bool inPlace_ = false;
};

// What an interruption leaves: it waits for an image under way, so the frame either has its
// new firmware (status 0), or never got an image, or waits in its boot loader after a failed
// one (status 1).
int Interrupted(UpdatePrinter& printer, const FirmwareUpdateController& controller, bool automatic,
                int boards, int failedBoards) {
  // With --auto the summary is the whole result: OK only if a board was updated and none failed,
  // so 3 updated and 1 failed exits as failed.
  if (automatic) {
    printer.Line("interrupted: " + std::to_string(boards) + " boards updated" +
                 (failedBoards > 0 ? ", " + std::to_string(failedBoards) + " failed" : ""));
    return boards > 0 && failedBoards == 0 ? kExitOk : kExitFailed;
  }
  // The last transfer tells the three states apart: OK with the update complete, a positive error
  // from a failed transfer, or neither when no image was sent.
  const int transfer = controller.LastTransferResult();
  if (transfer == kOk && controller.Complete()) {
    printer.Line(
        "interrupted once the transfer under way had finished: the frame has its new firmware");
    return kExitOk;
  }
  if (transfer > 0) {
    printer.Line("interrupted after a failed transfer (" + Describe(transfer) +
                 "): the frame waits in its boot loader for an image; run the update again");
  } else {
    printer.Line(
        "interrupted before an image was sent: the frame was asked to restart into its boot "
        "loader and may wait there; run the update again");
  }
  return kExitFailed;
}

struct UpdateOptions {
  std::string path;
  bool automatic = false;
  // Kept as text and checked in UpdateCommand, so a bad value is a usage error with its own
  // message.
  std::string wait = "30";
  std::string after = "home";
};

int UpdateCommand(const UpdateOptions& o) {
  const bool automatic = o.automatic;
  const std::string& waitText = o.wait;
  const std::string& afterText = o.after;
  int waitSeconds = 0;
  // 0 is allowed and means no time limit, since the time-out below needs waitSeconds > 0.
  if (!ParseWholeNumber(waitText, 0, 86400 * 365, waitSeconds)) {
    Fail("--wait wants a whole number of seconds, not " + waitText);
    return kExitUsage;
  }
  if (afterText != "home" && afterText != "test") {
    Fail("--after wants home or test, not " + afterText);
    return kExitUsage;
  }

  // The file is checked before the frame is touched: an image that no boot loader could take
  // must not send the frame into its boot loader. The update reads it again when it sends it.
  if (std::string why; PrecheckFirmwareFile(o.path, why) != kOk) {
    Fail(why);
    return kExitUsage;
  }

  // The controller is built before the printer, which keeps a reference to it, and the loop's
  // change callback prints through the printer, so these objects must live until the command
  // returns.
  HeadlessUpdateHost loop;
  FirmwareUpdateController controller(*GetTouchDevice(), GetBootLoader(), loop);
  UpdatePrinter printer(controller);
  loop.Attach(controller);
  loop.OnChanged([&] { printer.Update(); });
  controller.SetPath(o.path);
  if (automatic) {
    controller.EnableAutomatic(afterText == "home" ? AfterUpdate::kHomePage
                                                   : AfterUpdate::kSignalTest);
  }

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // SA_RESETHAND restores the default action after the first signal, so only the first Ctrl-C
  // waits for the transfer.
  sa.sa_flags = static_cast<int>(SA_RESETHAND);  // a second Ctrl-C ends the program at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  // The handlers are installed before the update starts, so an interruption at any point sets the
  // flag instead of ending the program mid-transfer.
  controller.Start();

  // Never leave the frame in the middle of a transfer: an interruption waits for it.
  std::atomic<bool> stop{false};
  const auto started = HeadlessUpdateHost::Clock::now();
  int boards = 0, failedBoards = 0;
  bool wasComplete = false;
  for (;;) {
    loop.Run(
        [&] {
          // An interruption only turns into a stop between transfers: while an image is under way,
          // gInterrupted stays pending.
          stop = gInterrupted && !loop.Transferring() && !controller.ImageUnderWay();
          // A board counts once, when completion first turns true; wasComplete keeps the previous
          // pass's value.
          const bool complete = controller.Complete() && controller.Progress() == 100.0f;
          if (complete && !wasComplete) {
            ++boards;
            if (automatic) {
              printer.Line("board " + std::to_string(boards) + ": updated (boot loader " +
                           controller.Loader().devicePath + ")");
            }
          }
          wasComplete = complete;
          // Without --auto, the time limit only applies while the controller is idle and polling
          // for a boot loader, and only when a limit was given.
          if (!automatic && !controller.Busy() && loop.PollTimerRunning() && waitSeconds > 0 &&
              HeadlessUpdateHost::Clock::now() - started > std::chrono::seconds(waitSeconds)) {
            return true;
          }
          return loop.Idle();
        },
        stop);
    if (stop) {
      controller.Stop();
      return Interrupted(printer, controller, automatic, boards, failedBoards);
    }
    const int header = controller.LastHeaderResult();
    // Run returned while the loop was not idle only through the time-out above.
    if (!loop.Idle()) {  // the wait for a boot loader ran out
      controller.Stop();
      printer.Line("no boot loader answered within " + std::to_string(waitSeconds) + " s");
      return kExitFailed;
    }
    // Header results in this range end the command as failed with no line printed here.
    if (header >= ERR_FW_OPEN && header <= ERR_FW_OTHER_LOADER) return kExitFailed;
    if (!automatic) {
      if (controller.Complete() && controller.Progress() == 100.0f) return kExitOk;
      if (controller.RetriesExhausted()) {
        // The first attempt plus kMaxTransferRetries retries, so with 2 retries the line says 3
        // times.
        printer.Line("the transfer failed " + std::to_string(kMaxTransferRetries + 1) +
                     " times: " + Describe(controller.LastTransferResult()));
      } else if (header != kOk) {
        printer.Line("the boot loader did not answer the image header: " + Describe(header));
      }
      return kExitFailed;
    }
    // Automatic: report this board and wait for the next one.
    ++failedBoards;
    printer.Line(
        "board " + std::to_string(boards + failedBoards) + ": failed (" +
        Describe(controller.RetriesExhausted() ? controller.LastTransferResult() : header) + ")");
    controller.Start();
  }
}

}  // namespace

void AddFirmwareCommands(CommandLine& line) {
  CLI::App* firmware = line.Add(nullptr, "firmware", "firmware check|update FILE ...",
                                "firmware images and updates through the boot loader");

  // Each option set is shared with its run lambda, which keeps it alive after this function
  // returns; the parser fills it before the lambda reads it.
  auto check = std::make_shared<CheckOptions>();
  CLI::App* checkCmd = line.Add(firmware, "check", "firmware check FILE [--release 0xNNNN]",
                                "check a firmware image without sending it");
  line.Completes(
      checkCmd->add_option("FILE", check->path, "the image (*.bin)")->type_name("")->required(),
      Files("*.bin"));
  AddValue(checkCmd, "--release", check->release, "0xNNNN",
           "only this boot loader (its HID release number); default: every known one");
  line.Runs(checkCmd, Needs::kFrame, [check] { return CheckCommand(*check); });

  auto update = std::make_shared<UpdateOptions>();
  CLI::App* updateCmd =
      line.Add(firmware, "update", "firmware update FILE [--auto] [--wait S] [--after home|test]",
               "update the frame's firmware through its boot loader");
  line.Completes(
      updateCmd->add_option("FILE", update->path, "the image (*.bin)")->type_name("")->required(),
      Files("*.bin"));
  updateCmd->add_flag("--auto", update->automatic,
                      "update every board that arrives in its boot loader, until interrupted");
  AddValue(updateCmd, "--wait", update->wait, "S",
           "seconds to wait for the boot loader (default 30; 0 waits for ever)");
  AddValue(updateCmd, "--after", update->after, "home|test",
           "with --auto: what the frame does after each board (default home)");
  line.Runs(updateCmd, Needs::kFrame, [update] { return UpdateCommand(*update); });
}

}  // namespace ostrel::cli
