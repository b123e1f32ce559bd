/*
 * Runs a firmware update through the boot loader on one thread, with the host giving timers,
 * delayed calls and a transfer worker. Begin checks the file without the frame and starts polling.
 * Each OnPollTimer tick looks for a loader identity, then sends the image header on this thread.
 * An accepted header leads, after two short pauses, to the worker transfer. Its result reaches
 * OnTransferFinished, which finishes, re-enters Begin as a retry, or gives up once the retries are
 * spent. All steps share the status lines and flags and report each change through
 * host_.Changed().
 */
#include "config/firmware_update.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "link/commands.h"
#include "link/errors.h"
#include "link/firmware_image.h"
#include "platform/ui_text.h"

namespace ostrel {
namespace {

constexpr const char* kDetecting = OSTREL_TR("ostrel", "Detecting Equipment  . . .");

}  // namespace

// Maps the five file error codes to their page text; any other code, kOk and link errors included,
// gives an empty string.
const char* FirmwareFileMessage(int code) {
  switch (code) {
    case ERR_FW_OPEN:
      return OSTREL_TR("ostrel", "Failed to open the firmware file  . . .");
    case ERR_FW_SIZE:
      return OSTREL_TR("ostrel", "Firmware and hardware mismatch  . . .");
    case ERR_FW_REJECTED:
      return OSTREL_TR("ostrel", "Firmware and device mismatch  . . .");
    case ERR_FW_CORRUPT:
      return OSTREL_TR("ostrel", "Firmware corrupt  . . .");
    case ERR_FW_OTHER_LOADER:
      return OSTREL_TR("ostrel", "Use the new tool  . . .");
    default:
      return "";
  }
}

// Only a missing file (open failed with ENOENT) gets the re-select text; a too-large file gets the
// size message and any other failure the open message, each after the reader's own message.
std::string UnusableFirmwareFile(const UserFile& file) {
  if (file.error == UserFileError::kOpen && file.systemError == ENOENT) {
    return file.message + ": Firmware file does not exist, please re-select the firmware.";
  }
  const int code = file.error == UserFileError::kTooLarge ? ERR_FW_SIZE : ERR_FW_OPEN;
  return file.message + ": " + FirmwareFileMessage(code);
}

int PrecheckFirmwareFile(const std::string& path, std::string& why) {
  const UserFile file = ReadFirmwareFile(path);
  if (!file) {
    why = UnusableFirmwareFile(file);
    return file.error == UserFileError::kTooLarge ? ERR_FW_SIZE : ERR_FW_OPEN;
  }
  std::string problem;
  const int r = CheckImageForKnownLoaders(file.bytes, problem);
  // `why` is written only on failure, so a caller that reuses it must clear it first, as Begin
  // does.
  if (r != kOk) why = path + ": " + problem + ": " + FirmwareFileMessage(r);
  return r;
}

bool IsFirmwareDropPath(const std::string& path) {
  // The search starts at index 2, so in "a.bin" the ".bin" at index 1 is not found and the path is
  // refused, while "ab.bin" is taken.
  return path.find(".bin", 2) != std::string::npos;
}

void FirmwareUpdateController::SetText(UpdateLine line, std::string text) {
  texts_[static_cast<std::size_t>(line)] = std::move(text);
}

bool FirmwareUpdateController::IsWarning(UpdateLine line) const {
  // Detection warns until a poll has been started, match until a header is accepted, and result
  // until a transfer succeeds; the loader and transfer lines never warn.
  switch (line) {
    case UpdateLine::kDetection:
      return !detectionRunning_;
    case UpdateLine::kMatch:
      return !matched_;
    case UpdateLine::kResult:
      return !complete_;
    default:
      return false;
  }
}

void FirmwareUpdateController::ResetStatus(bool keepResult) {
  for (std::size_t i = 0; i < kUpdateLineCount; ++i) {
    // A retry keeps only the result line; progress and busy_ are reset either way, so Stop works
    // again.
    if (!keepResult || static_cast<UpdateLine>(i) != UpdateLine::kResult) texts_[i].clear();
  }
  progress_ = 0.0f;
  busy_ = false;
  host_.Changed();
}

void FirmwareUpdateController::Start() {
  // Comes after the step that found the board: either the transfer is under way, or the image
  // was refused and its message must stay, not be wiped by a new poll that finds the same board
  // and refuses it again, for ever.
  if (handOverStarts_ > 0) {
    --handOverStarts_;
    return;
  }
  Begin(false);
}

void FirmwareUpdateController::Begin(bool retry) {
  // Ignored while a transfer holds the buttons; OnTransferFinished re-enables them before calling
  // Begin(true), so its retry passes.
  if (!buttonsEnabled_) return;
  retrying_ = retry;
  ResetStatus(retry);
  retriesExhausted_ = false;
  std::error_code ec;
  if (path_.empty() || !std::filesystem::is_regular_file(path_, ec)) {
    SetText(UpdateLine::kDetection,
            OSTREL_TR("ostrel", "Firmware file does not exist, please re-select the firmware."));
    host_.Changed();
    return;
  }
  // What can be told without the frame is told before it is sent into its boot loader.
  precheckProblem_.clear();
  const int checked = PrecheckFirmwareFile(path_, precheckProblem_);
  // A refused file stops here without starting the poll timer, so the frame is never restarted
  // into its boot loader.
  if (checked != kOk) {
    lastHeaderResult_ = checked;
    matched_ = false;
    SetText(UpdateLine::kMatch, FirmwareFileMessage(checked));
    host_.Changed();
    return;
  }
  detectionRunning_ = true;
  host_.StartPollTimer(kUpdatePollMs);
  host_.Changed();
}

void FirmwareUpdateController::Stop() {
  if (busy_) return;
  retrying_ = false;
  ResetStatus();
  host_.StopPollTimer();
}

void FirmwareUpdateController::EnableAutomatic(AfterUpdate after) {
  if (automaticSwitched_) return;
  automatic_ = !automatic_;
  automaticSwitched_ = true;
  after_ = after;
  // Nothing is waited for until the user starts: the page says so instead of standing still.
  if (!busy_ && Text(UpdateLine::kDetection).empty()) {
    SetText(UpdateLine::kDetection, kAutomaticWaitsForStart);
  }
  host_.Changed();
}

void FirmwareUpdateController::OnPollTimer() {
  // Outside automatic mode every tick restarts the frame before the identity read; in automatic
  // mode only the read is tried.
  if (!automatic_) RestartFrame(device_);
  if (loader_.ReadLoaderIdentity() != kOk) {
    ++tick_;
    std::string text = Tr(kDetecting);
    // The suffix cycles through four states: tick_ 1, 2 and 3 add one, two and three dots, then
    // tick_ becomes -1, so the next failed read brings it to 0 and shows the bare text.
    if (tick_ == 1) {
      text += "  .";
    } else if (tick_ == 2) {
      text += "  . .";
    } else if (tick_ >= 3) {
      text += "  . . .";
      tick_ = -1;
    }
    SetText(UpdateLine::kDetection, std::move(text));
    host_.Changed();
    return;
  }
  if (automatic_) {
    // Counted before the chord, so the Start it comes back as is swallowed instead of wiping the
    // lines set here.
    ++handOverStarts_;
    host_.SendAltChord('X');
    // The next board starts from clear lines: the last board's "complete" must not stand
    // beside this board's transfer. A retry is the same board: its reason stays.
    for (UpdateLine line : {UpdateLine::kMatch, UpdateLine::kTransfer, UpdateLine::kResult}) {
      if (!retrying_ || line != UpdateLine::kResult) SetText(line, {});
    }
    if (!retrying_) complete_ = false;
    progress_ = 0.0f;
  }
  busy_ = true;
  SetText(UpdateLine::kDetection, Tr(kDetecting) + "  . . .");
  loader_.TakeIdentity(loaderIdentity_);
  char version[48];
  // The release number is printed in hex, space-padded to four places, and the loader version in
  // decimal, zero-padded: release 0x12 and version 7 give "0x  12-0007".
  std::snprintf(version, sizeof version, "0x%4x-%04d",
                static_cast<unsigned>(loaderIdentity_.releaseNumber),
                loaderIdentity_.loaderVersion);
  SetText(UpdateLine::kLoader,
          TrFormat(OSTREL_TR("ostrel", "The device is connected, BOOTLOAD version:%1  . . ."),
                   {version}));
  host_.LoaderFound(loaderIdentity_);
  host_.Changed();
  // No further poll may run while the header is checked or the transfer is under way.
  host_.StopPollTimer();
  const int r = loader_.SendImageHeader(path_);
  lastHeaderResult_ = r;
  host_.HeaderChecked(r);
  matched_ = false;
  if (r == kOk) {
    host_.StartProgressTimer();
    buttonsEnabled_ = false;
    matched_ = true;
    sending_ = true;
    SetText(UpdateLine::kMatch, OSTREL_TR("ostrel", "Matching the correct firmware  . . ."));
    // The match line stands for 100 ms, then the transfer line for 100 ms before the worker
    // starts.
    host_.RunLater(100, [this] {
      std::string text = Tr(OSTREL_TR("ostrel", "Updating data to the device  . . ."));
      if (retrying_) {
        text += "  " + TrFormat(OSTREL_TR("ostrel", "(retry %1 of %2)"),
                                {std::to_string(retryCount_), std::to_string(kMaxTransferRetries)});
      }
      SetText(UpdateLine::kTransfer, std::move(text));
      host_.Changed();
      host_.RunLater(100, [this] { StartTransfer(); });
    });
  } else if (r >= ERR_FW_OPEN && r <= ERR_FW_OTHER_LOADER) {
    SetText(UpdateLine::kMatch, FirmwareFileMessage(r));
  }
  host_.Changed();
}

void FirmwareUpdateController::StartTransfer() {
  // The delay grows with each failed attempt: the first attempt uses 0 ms per block and the third
  // uses 4 ms.
  const int blockDelay = NextBlockDelayMs();
  // The worker gets only a copy of the path and a pointer to the loader, so it reads no controller
  // member while this thread goes on.
  const std::string path = path_;
  CBootLoader* loader = &loader_;
  host_.RunTransfer([loader, path, blockDelay] { return loader->SendImage(path, blockDelay); });
}

void FirmwareUpdateController::OnProgressTimer() {
  progress_ = loader_.Progress();
  // Only exactly 100 stops the progress timer here and starts the automatic wait; a failed
  // transfer stops the timer in OnTransferFinished instead.
  if (progress_ == 100.0f) {
    host_.StopProgressTimer();
    if (automatic_) WaitForNextBoard();
  }
  host_.Changed();
}

void FirmwareUpdateController::WaitForNextBoard() {
  const bool home = after_ == AfterUpdate::kHomePage;
  host_.RunLater(home ? kHomePageAfterUpdateMs : kSignalTestAfterUpdateMs, [this, home] {
    host_.SendAltChord(home ? 'Q' : 'D');
    host_.StartPollTimer(kUpdateNextBoardPollMs);
    host_.Changed();
  });
}

void FirmwareUpdateController::OnTransferFinished(int result) {
  lastTransferResult_ = result;
  sending_ = false;
  if (result != kOk) {
    host_.StopProgressTimer();
    complete_ = false;
    SetText(UpdateLine::kResult,
            OSTREL_TR("ostrel", "Devices are connected correctly, please try again."));
  } else {
    retryCount_ = 0;
    retrying_ = false;
    complete_ = true;
    SetText(UpdateLine::kResult, OSTREL_TR("ostrel", "The firmware update is complete  . . ."));
  }
  buttonsEnabled_ = true;
  // TransferEnded sees the count before it is raised, so lastTry is true on the failure that finds
  // retryCount_ already at 5.
  host_.TransferEnded(result, result != kOk && retryCount_ >= kMaxTransferRetries);
  host_.Changed();
  if (result == kOk) return;
  // Attempts run with counts 0 to 5, which makes one transfer and five retries with block delays
  // of 0 to 10 ms. The sixth failure sees old at 5, ends the retries and leaves its result line.
  const int old = retryCount_++;
  if (old >= kMaxTransferRetries) {
    retryCount_ = 0;
    retrying_ = false;
    retriesExhausted_ = true;
    host_.Changed();
    return;
  }
  Begin(true);
}

}  // namespace ostrel
