// The firmware update flow shared by the update page and `ostrel firmware update`: restart
// the frame into its boot loader (unless automatic), poll for the loader, check the image
// against it, send it on a worker, retry a failed transfer with growing block delays, and in
// automatic mode wait for the next board. The controller runs on one thread; the host gives
// it timers, a worker and the hand-over to other pages.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "platform/ui_text.h"
#include "platform/user_file.h"

namespace ostrel {

// The five status lines, in the order they are shown.
enum class UpdateLine { kDetection, kLoader, kMatch, kTransfer, kResult };
inline constexpr std::size_t kUpdateLineCount = 5;

// What becomes of the next automatic update.
enum class AfterUpdate { kHomePage = 0, kSignalTest = 1 };

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  virtual void StartPollTimer(int periodMs) = 0;
  virtual void StopPollTimer() = 0;
  virtual void StartProgressTimer() = 0;  // every 10 ms
  virtual void StopProgressTimer() = 0;
  // Runs `transfer` on a worker thread and then calls OnTransferFinished with its result on
  // the controller's thread.
  virtual void RunTransfer(std::function<int()> transfer) = 0;
  // Hands control to another page. 'X' comes back to this controller as one Start after the
  // current step, as the main window's Alt+X does.
  virtual void SendAltChord(char letter) = 0;
  // Calls `fn` on the controller's thread after `ms`; the pauses of the flow, so that a
  // window stays live while they run.
  virtual void RunLater(int ms, std::function<void()> fn) = 0;
  // Texts, flags, buttons or progress changed.
  virtual void Changed() = 0;
  // What an onlooker (the production station's records) needs to know: a boot loader was
  // found, its header check gave `result`, a transfer ended with `result` (`lastTry`: no retry
  // follows).
  virtual void LoaderFound(const LoaderIdentity& /*loader*/) {}
  virtual void HeaderChecked(int /*result*/) {}
  virtual void TransferEnded(int /*result*/, bool /*lastTry*/) {}
};

inline constexpr int kUpdatePollMs = 200;
// What the detection line says when automatic mode is switched on before a start.
inline constexpr const char* kAutomaticWaitsForStart =
    OSTREL_TR("ostrel", "Automatic mode: press 开始 to wait for boards.");
// Automatic mode: the pause after an update before the home page or the signal test is shown.
inline constexpr int kHomePageAfterUpdateMs = 3000;
inline constexpr int kSignalTestAfterUpdateMs = 9000;
inline constexpr int kUpdateNextBoardPollMs = 100;
inline constexpr int kMaxTransferRetries = 5;

class FirmwareUpdateController {
 public:
  FirmwareUpdateController(CTouchDevice& device, CBootLoader& loader, UpdateHost& host)
      : device_(device), loader_(loader), host_(host) {}

  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }

  // "开始": check the file and start polling for the boot loader. The start that comes back
  // from the automatic mode's own Alt+X hand-over does nothing: the page is already forward.
  void Start();
  // "停止": only while no boot loader has been found.
  void Stop();
  // "自动跳转": switches automatic mode on for good.
  void EnableAutomatic(AfterUpdate after);
  // The automatic mode's radios: what follows the next update.
  void SetAfter(AfterUpdate after) { after_ = after; }

  void OnPollTimer();
  void OnProgressTimer();
  void OnTransferFinished(int result);

  const std::string& Text(UpdateLine line) const { return texts_[static_cast<std::size_t>(line)]; }
  // Lines shown in the warning colour.
  bool IsWarning(UpdateLine line) const;
  bool Busy() const { return busy_; }
  bool Automatic() const { return automatic_; }
  bool AutomaticButtonEnabled() const { return !automaticSwitched_; }
  bool ButtonsEnabled() const { return buttonsEnabled_; }
  bool Complete() const { return complete_; }
  bool Matched() const { return matched_; }
  // The boot loader took the image's header and the image has not finished: from then on an
  // interruption must wait, or the loader is left half written.
  bool ImageUnderWay() const { return sending_; }
  float Progress() const { return progress_; }
  int RetryCount() const { return retryCount_; }
  // The pause between blocks the next transfer will use: 2 ms more for each failed one.
  int NextBlockDelayMs() const { return 2 * retryCount_; }
  AfterUpdate After() const { return after_; }
  const LoaderIdentity& Loader() const { return loaderIdentity_; }
  // The result of the last header check: 0, 60..64 or a link error; -1 before the first.
  int LastHeaderResult() const { return lastHeaderResult_; }
  // The result of the last transfer; -1 before the first.
  int LastTransferResult() const { return lastTransferResult_; }
  // True once a failed transfer has used up its retries (until the next Start).
  bool RetriesExhausted() const { return retriesExhausted_; }
  // Why the last start refused the file before asking the frame anything (LastHeaderResult()
  // then holds 60, 61 or 63); empty when it did not.
  const std::string& PrecheckProblem() const { return precheckProblem_; }

 private:
  // A start by the user (or a hand-over), or the automatic retry of a failed transfer.
  void Begin(bool retry);
  // Empties the lines; a retry keeps the result line, the reason it runs.
  void ResetStatus(bool keepResult = false);
  void SetText(UpdateLine line, std::string text);
  void StartTransfer();
  void WaitForNextBoard();

  CTouchDevice& device_;
  CBootLoader& loader_;
  UpdateHost& host_;

  std::string path_;
  std::array<std::string, kUpdateLineCount> texts_;
  AfterUpdate after_ = AfterUpdate::kHomePage;
  bool automatic_ = false;
  bool automaticSwitched_ = false;
  bool busy_ = false;
  bool detectionRunning_ = false;
  bool matched_ = false;
  bool complete_ = false;
  bool buttonsEnabled_ = true;
  bool retriesExhausted_ = false;
  bool retrying_ = false;   // the current attempt is an automatic retry
  bool sending_ = false;    // header accepted, transfer not finished
  int handOverStarts_ = 0;  // starts still to come back from the Alt+X hand-over
  int retryCount_ = 0;
  int tick_ = 0;
  float progress_ = 0.0f;
  int lastHeaderResult_ = -1;
  int lastTransferResult_ = -1;
  std::string precheckProblem_;
  LoaderIdentity loaderIdentity_;
};

// Every check of an image file that needs no frame (ReadFirmwareFile, then
// CheckImageForKnownLoaders): 0, or ERR_FW_OPEN, ERR_FW_SIZE or ERR_FW_CORRUPT with one line
// naming the path in `why`. The page and `ostrel firmware update` refuse a file with it before
// the frame is restarted into its boot loader.
int PrecheckFirmwareFile(const std::string& path, std::string& why);
// The line for an image file that cannot be read at all (missing, no regular file, too large):
// the reader's message and the page's own text for it.
std::string UnusableFirmwareFile(const UserFile& file);

// Whether a path dropped on the update page is taken as the file to send: it holds ".bin"
// from its third character on, whatever the file really is.
bool IsFirmwareDropPath(const std::string& path);

// The message for a file error 60..64, or empty for any other code.
const char* FirmwareFileMessage(int code);

}  // namespace ostrel
