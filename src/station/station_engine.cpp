/*
 * Drives a station's board cycle as a state machine. Tick starts the due step once its time comes,
 * the host runs it, and StepDone dispatches its outcome on phase_ to the next step or to Fail and
 * Finish. A board goes through identify, restart into the loader, header, transfer with retries,
 * boot and verify, then configuration, calibration reset and AutoTest as the settings ask, and one
 * record is written per board. When the update page is followed, the Update calls report the
 * page's own header and transfer results in place of steps run here.
 */
#include "station/station_engine.h"

#include <cstdio>

#include "config/firmware_update.h"
#include "diagnostics/signal_verdict.h"
#include "link/errors.h"

namespace ostrel::station {
namespace {

using records::BoardResult;

std::string ErrorText(int code) {
  return std::string(ErrorName(code)) + " (" + std::to_string(code) + ")";
}

std::string Seconds(std::chrono::milliseconds ms) {
  char text[32];
  if (ms.count() % 1000 == 0) {
    std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms.count() / 1000));
  } else {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000.0);
  }
  return text;
}

// The verdict as a cause, and its lamp range for the record.
std::string VerdictCause(const SignalVerdict& v, const DeviceInfo& info,
                         std::vector<records::LampRange>& ranges) {
  // Only a lamp-range verdict appends to ranges; axis 0 is X and side 0 is S, any other value Y
  // and R.
  switch (v.code) {
    case kVerdictLampRange: {
      records::LampRange r;
      r.axis = v.axis == 0 ? 'X' : 'Y';
      r.side = v.side == 0 ? 'S' : 'R';
      r.firstLamp = v.firstLamp;
      r.lastLamp = v.lastLamp;
      // LocateLamp is given firstLamp + 1, and the board range keeps the verdict's span: lamps 4
      // to 7 starting at board lamp 2 give 2 to 5.
      const LampPosition at = LocateLamp(info, v.axis, v.firstLamp + 1);
      r.board = at.board;
      // Past the last board the frame's lamp has no place on a board: counted from its first.
      r.boardFirst = at.lamp == 0 ? 1 : at.lamp;
      r.boardLast = r.boardFirst + (v.lastLamp - v.firstLamp);
      ranges.push_back(r);
      return "AutoTest NG " + r.Text();
    }
    case kVerdictWeakLamps:
      return "AutoTest NG: too many weak lamps";
    case kVerdictSignalBlock:
      return std::string("AutoTest NG ") + SignalBlockText(v.axis);
    case kVerdictObjectBlock:
      return std::string("AutoTest NG ") + kObjectBlockText;
    default:
      // Channel codes count from 1: kVerdictChannel1 reads "scan channel 1".
      if (v.code >= kVerdictChannel1 && v.code <= kVerdictChannel3) {
        return "AutoTest NG: scan channel " + std::to_string(v.code - kVerdictChannel1 + 1) +
               " abnormal";
      }
      return "AutoTest NG (verdict " + std::to_string(v.code) + ")";
  }
}

}  // namespace

// The steady time serves durations and deadlines; the wall time, in milliseconds since the epoch,
// serves the record's timestamps.
Moment MomentNow() {
  return {std::chrono::steady_clock::now(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()};
}

// Truncated to whole milliseconds; negative when `to` comes before `from`.
std::int64_t StationEngine::Ms(SteadyTime from, SteadyTime to) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

void StationEngine::Start(const Moment& now) {
  state_ = StationState::kWaitBoard;
  // When the update page is followed, no probe is scheduled here: its boards arrive through
  // UpdateBoardFound.
  if (!settings_.followUpdates) Poll(StepKind::kProbe, std::chrono::milliseconds(0), now);
  host_.Say(settings_.followUpdates ? "station: records every board the update takes"
                                    : "station: waiting for a board");
  host_.Changed();
}

// Only one step is ever pending: a later Poll replaces the earlier step and its time.
void StationEngine::Poll(StepKind kind, std::chrono::milliseconds after, const Moment& now) {
  due_ = kind;
  dueAt_ = now.steady + after;
}

void StationEngine::Run(StepKind kind, const Moment& /*now*/) {
  // Clearing the pending step first keeps Tick from starting it again while the host runs it.
  due_.reset();
  stepRunning_ = true;
  currentStep_ = phase_ == Phase::kWaitBoot ? "boot" : StepName(kind);
  StepRequest request;
  request.kind = kind;
  // After two failed transfers, for example, each block waits 4 ms.
  request.blockDelayMs = 2 * retries_;  // as the update page: 2 ms more for each failure
  request.autoTestSeconds = settings_.autoTestSeconds;
  host_.RunStep(request);
}

void StationEngine::Tick(const Moment& now) {
  // Called repeatedly; it does nothing while a step runs, while none is due or once stopped.
  if (stepRunning_ || !due_ || state_ == StationState::kStopped) return;
  if (now.steady >= dueAt_) Run(*due_, now);
}

void StationEngine::BusChanged(const Moment& now) {
  // A bus change while waiting brings the pending probe forward to now instead of waiting out
  // pollPeriod; during a board it changes nothing.
  if (due_ && (state_ == StationState::kWaitBoard || state_ == StationState::kWaitLeave)) {
    dueAt_ = now.steady;
  }
}

void StationEngine::StartBoard(Presence presence, const Moment& now) {
  // Each board gets a fresh record and the next number. firstArrival_ is set only once and starts
  // the boards-per-hour span.
  record_ = {};
  record_.uid = records::NewRecordUid();
  record_.station = settings_.station;
  record_.boardNo = nextBoardNo_++;
  record_.startedAt = records::UtcText(now.wallMs);
  record_.image = settings_.imageName;
  record_.expectedVersion = settings_.expect.version;
  record_.expectedChecksum = settings_.expect.checksum;
  boardStart_ = now.steady;
  retries_ = 0;
  waitedMs_ = 0;
  arrivedAs_ = presence;
  if (!firstArrival_) firstArrival_ = now.steady;
  // With a serial typed ahead the board starts at once. Otherwise the cycle pauses in kAwaitSerial
  // until SerialEntered, and that wait is kept out of ownMs.
  if (settings_.askSerial) {
    if (pendingSerial_) {  // typed ahead, before the board was seen
      record_.serial = *pendingSerial_;
      pendingSerial_.reset();
    } else {
      state_ = StationState::kAwaitSerial;
      serialAsked_ = now.steady;
      host_.Say("board " + std::to_string(record_.boardNo) + ": scan its label");
      host_.AskSerial(record_.boardNo);
      host_.Changed();
      return;
    }
  }
  // The update page runs the board's first steps itself.
  if (!settings_.followUpdates) Begin(now);
}

void StationEngine::Begin(const Moment& now) {
  state_ = StationState::kWorking;
  // The first step follows what the board arrived as: a loader is identified as one, an
  // application gives its device information.
  if (arrivedAs_ == Presence::kLoader) {
    phase_ = Phase::kIdentifyLoader;
    Run(StepKind::kIdentifyLoader, now);
  } else {
    phase_ = Phase::kIdentifyApp;
    Run(StepKind::kIdentifyApp, now);
  }
  host_.Changed();
}

void StationEngine::SerialEntered(const std::string& label, const Moment& now) {
  // A label typed before any board asks for one is held for the next StartBoard; a later label
  // replaces an earlier one.
  if (state_ != StationState::kAwaitSerial) {
    pendingSerial_ = label;
    return;
  }
  record_.serial = label;
  waitedMs_ = Ms(serialAsked_, now.steady);
  Begin(now);
}

// Outside a board an interrupt stops at once. During a board the first lets it finish and then
// stops; the second abandons it, at once if no step runs, else by cancelling the step and
// abandoning in StepDone. Any further interrupt changes nothing.
void StationEngine::Interrupt(const Moment& now) {
  switch (state_) {
    case StationState::kIdle:
    case StationState::kWaitBoard:
    case StationState::kWaitLeave:
    case StationState::kStopped:
      StopNow();
      return;
    case StationState::kAwaitSerial:
      // Nothing was done to the board yet: there is nothing to record.
      host_.Say("board " + std::to_string(record_.boardNo) + ": not started, no record");
      StopNow();
      return;
    case StationState::kWorking:
    case StationState::kFollowing:
      break;
  }
  const std::string board = "board " + std::to_string(record_.boardNo);
  if (!stopAfterBoard_) {
    stopAfterBoard_ = true;
    host_.Say(board + ": finishing it, then stopping (interrupt again to abandon it)");
    return;
  }
  if (abandon_) return;
  abandon_ = true;
  if (stepRunning_) {
    host_.Say(board + ": abandoning it once the " + currentStep_ + " under way returns");
    host_.CancelStep();
    return;
  }
  Abandon(now);
}

void StationEngine::Abandon(const Moment& now) {
  record_.step = currentStep_;
  record_.reason = "interrupted";
  record_.cause = "abandoned by the operator during the " + currentStep_;
  Finish(BoardResult::kAbandoned, now);
}

void StationEngine::StopNow() {
  // Dropping the pending step ends polling; a step under way still returns through StepDone, which
  // then only notes the presence.
  state_ = StationState::kStopped;
  phase_ = Phase::kNone;
  due_.reset();
  host_.Changed();
}

void StationEngine::Fail(const std::string& step, const std::string& reason,
                         const std::string& cause, const Moment& now) {
  record_.step = step;
  record_.reason = reason;
  record_.cause = cause;
  Finish(BoardResult::kFail, now);
}

void StationEngine::Finish(BoardResult result, const Moment& now) {
  record_.result = result;
  record_.finishedAt = records::UtcText(now.wallMs);
  record_.totalMs = Ms(boardStart_, now.steady);
  // ownMs is the station's own time, floored at 0: 60000 total less 30000 transfer, 8000 boot,
  // 15000 AutoTest and 2000 waiting for the label leaves 5000.
  record_.ownMs = std::max<std::int64_t>(
      0, record_.totalMs - record_.transferMs - record_.bootMs - record_.autotestMs - waitedMs_);
  phase_ = Phase::kNone;
  due_.reset();
  std::string error;
  // A record that cannot be written stops the station before any count changes, and its reason
  // becomes the stopped activity.
  if (!host_.WriteRecord(record_, &error)) {
    stopReason_ = "board " + std::to_string(record_.boardNo) + ": no record: " + error;
    host_.Say(stopReason_);
    StopNow();
    return;
  }
  ++counts_.boards;
  if (result == BoardResult::kPass) ++counts_.passed;
  if (result == BoardResult::kFail) ++counts_.failed;
  if (result == BoardResult::kAbandoned) ++counts_.abandoned;
  lastFinish_ = now.steady;
  last_ = record_;
  std::string line = "board " + std::to_string(record_.boardNo);
  if (!record_.serial.empty()) line += " " + record_.serial;
  char took[32];
  std::snprintf(took, sizeof took, " (%.1f s)", static_cast<double>(record_.totalMs) / 1000.0);
  host_.Say(line + ": " + records::ResultLine(record_) + took);
  // A boards setting of 0 sets no limit.
  if (abandon_ || stopAfterBoard_ || (settings_.boards > 0 && counts_.boards >= settings_.boards)) {
    StopNow();
    return;
  }
  WaitForLeave(now);
}

void StationEngine::WaitForLeave(const Moment& now) {
  state_ = StationState::kWaitLeave;
  // What the board was last seen as lets OnProbe tell the same board still present from a new one.
  leaveReference_ = lastPresence_;
  Poll(StepKind::kProbe, std::chrono::milliseconds(0), now);
  host_.Changed();
}

// Measured from the first arrival to the last finish, not to now: 12 boards over 1800000 ms give
// 24 per hour.
double StationEngine::BoardsPerHour(const Moment& /*now*/) const {
  if (!firstArrival_ || counts_.boards == 0) return 0.0;
  const std::int64_t ms = Ms(*firstArrival_, lastFinish_);
  return ms > 0 ? static_cast<double>(counts_.boards) * 3600000.0 / static_cast<double>(ms) : 0.0;
}

std::string StationEngine::Activity() const {
  const std::string board = "board " + std::to_string(record_.boardNo);
  switch (state_) {
    case StationState::kIdle:
      return "not started";
    case StationState::kWaitBoard:
      return "waiting for a board";
    case StationState::kAwaitSerial:
      return board + ": scan its label";
    case StationState::kWorking:
      return board + ": " + currentStep_;
    case StationState::kFollowing:
      return board + ": update";
    case StationState::kWaitLeave:
      return "waiting for board " + std::to_string(record_.boardNo) + " to leave";
    case StationState::kStopped:
      return stopReason_.empty() ? "stopped" : stopReason_;
  }
  return {};
}

void StationEngine::OnProbe(const StepOutcome& o, const Moment& now) {
  if (state_ == StationState::kWaitBoard) {
    // While waiting, any presence starts a board; nothing means another probe after pollPeriod,
    // unless the update page is followed.
    if (o.presence != Presence::kNone) {
      StartBoard(o.presence, now);
      return;
    }
    if (!settings_.followUpdates) Poll(StepKind::kProbe, settings_.pollPeriod, now);
    return;
  }
  // Waiting for the board to leave: gone, or something other than what the board was last
  // seen as in its place (a good board runs its application, so a boot loader there is the
  // next board).
  if (o.presence == Presence::kNone) {
    state_ = StationState::kWaitBoard;
    if (!settings_.followUpdates) Poll(StepKind::kProbe, settings_.pollPeriod, now);
    host_.Changed();
    return;
  }
  // When following updates only UpdateBoardFound starts a board, so a different presence just
  // keeps the probes going.
  if (o.presence != leaveReference_ && !settings_.followUpdates) {
    StartBoard(o.presence, now);
    return;
  }
  Poll(StepKind::kProbe, settings_.pollPeriod, now);
}

void StationEngine::AfterLoaderIdentity(const LoaderIdentity& loader, const Moment& now) {
  char text[48];
  // Release in four hex digits and the version: release 0x12 and version 3 give "0x0012 v3".
  std::snprintf(text, sizeof text, "0x%04x v%d", static_cast<unsigned>(loader.releaseNumber),
                loader.loaderVersion);
  record_.loader = text;
  phase_ = Phase::kHeader;
  Run(StepKind::kSendHeader, now);
}

void StationEngine::HeaderResult(int code, const Moment& now) {
  // Codes from ERR_FW_OPEN to ERR_FW_OTHER_LOADER are refusals of the file and get
  // FirmwareFileMessage with trailing spaces and full stops cut. Anything else counts as no
  // answer.
  if (code >= ERR_FW_OPEN && code <= ERR_FW_OTHER_LOADER) {
    std::string message = FirmwareFileMessage(code);
    while (!message.empty() && (message.back() == ' ' || message.back() == '.')) {
      message.pop_back();
    }
    Fail("header", "refused image", "refused image " + std::to_string(code) + ": " + message, now);
  } else {
    Fail("header", "no answer", "no answer to the image header: " + ErrorText(code), now);
  }
}

void StationEngine::StartBoot(const Moment& now) {
  // updated makes the verify texts read "after boot"; the boot wait polls for the application
  // every fastPoll until bootTimeout.
  record_.updated = true;
  state_ = StationState::kWorking;
  phase_ = Phase::kWaitBoot;
  currentStep_ = "boot";
  bootStart_ = now.steady;
  deadline_ = now.steady + settings_.bootTimeout;
  sawLoaderWhileBooting_ = false;
  Poll(StepKind::kReadApp, settings_.fastPoll, now);
  host_.Changed();
}

void StationEngine::TransferBroke(int code, int blocksSent, int blockCount, const Moment& now) {
  // The code and block counts are kept for the failure text written in kAfterTransfer. Only
  // ERR_FW_REJECTED fails at once.
  lastCode_ = code;
  lastBlocksSent_ = blocksSent;
  lastBlockCount_ = blockCount;
  if (code == ERR_FW_REJECTED) {
    Fail("transfer", "refused image",
         "the boot loader refused the image at its end (" + std::to_string(code) + ")", now);
    return;
  }
  // Still there: the loader waits and takes the image again; gone: unplugged.
  state_ = StationState::kWorking;
  phase_ = Phase::kAfterTransfer;
  Run(StepKind::kProbe, now);
}

void StationEngine::AfterBoot(const DeviceInfo& info, const Moment& now) {
  record_.versionAfter = info.versionText;
  record_.checksumAfter = info.checksumText;
  record_.model = info.modelText;
  const std::string after = record_.updated ? " after boot " : " ";
  // An empty expected version or checksum skips that check; the version is checked first.
  if (!settings_.expect.version.empty() && info.versionText != settings_.expect.version) {
    Fail("verify", "version",
         "version" + after + info.versionText + ", expected " + settings_.expect.version, now);
    return;
  }
  if (!settings_.expect.checksum.empty() && info.checksumText != settings_.expect.checksum) {
    Fail("verify", "checksum",
         "checksum" + after + info.checksumText + ", expected " + settings_.expect.checksum, now);
    return;
  }
  AfterVerify(now);
}

void StationEngine::AfterVerify(const Moment& now) {
  // Each optional step runs once, and its record field being set is what marks it done.
  // AfterVerify is re-entered after each one to pick the next: configuration, then calibration,
  // then AutoTest.
  if (settings_.writeConfig && record_.config.empty()) {
    phase_ = Phase::kConfig;
    Run(StepKind::kWriteConfig, now);
    return;
  }
  if (settings_.resetCalibration && !record_.calibrationReset) {
    phase_ = Phase::kCalibration;
    Run(StepKind::kResetCalibration, now);
    return;
  }
  if (settings_.autoTest && record_.autotest.empty()) {
    phase_ = Phase::kAutoTest;
    autoTestStart_ = now.steady;
    Run(StepKind::kAutoTest, now);
    return;
  }
  Finish(BoardResult::kPass, now);
}

bool StationEngine::ConfigFailed(const StepOutcome& o, const char* reason, const Moment& now) {
  // A link error gives the reason "no answer" with its error text after the detail; a clean code
  // with a detail gives the caller's reason.
  if (o.code == kOk && o.detail.empty()) return false;
  Fail("config", o.code != kOk ? "no answer" : reason,
       o.detail + (o.code != kOk ? ": " + ErrorText(o.code) : std::string()), now);
  return true;
}

void StationEngine::StepDone(const StepOutcome& o, const Moment& now) {
  stepRunning_ = false;
  // A dropped outcome changes nothing, not even the last presence.
  if (dropStep_) {
    dropStep_ = false;
    return;
  }
  // What the board was last seen as: a boot loader where the board left off at one.
  switch (o.kind) {
    case StepKind::kProbe:
    case StepKind::kReadApp:
      lastPresence_ = o.presence;
      break;
    case StepKind::kIdentifyLoader:
    case StepKind::kSendHeader:
    case StepKind::kTransfer:
      lastPresence_ = Presence::kLoader;
      break;
    case StepKind::kIdentifyApp:
    case StepKind::kWriteConfig:
    case StepKind::kReadConfig:
    case StepKind::kResetCalibration:
    case StepKind::kAutoTest:
      lastPresence_ = Presence::kApp;
      break;
    case StepKind::kEnterLoader:
      break;
  }
  // After a stop only the presence above is kept.
  if (state_ == StationState::kStopped) return;
  if (abandon_ && (state_ == StationState::kWorking || state_ == StationState::kFollowing)) {
    // The interrupted transfer's time still counts, so it stays out of ownMs.
    if (o.kind == StepKind::kTransfer) record_.transferMs += Ms(transferStart_, now.steady);
    Abandon(now);
    return;
  }
  if (state_ == StationState::kWaitBoard || state_ == StationState::kWaitLeave) {
    OnProbe(o, now);
    return;
  }
  switch (phase_) {
    case Phase::kNone:
      return;
    case Phase::kIdentifyLoader:
      if (o.code != kOk) {
        Fail("identify", "no answer", "the boot loader did not answer: " + ErrorText(o.code), now);
        return;
      }
      AfterLoaderIdentity(o.loader, now);
      return;
    case Phase::kIdentifyApp: {
      if (o.code != kOk) {
        Fail("identify", "no answer", "no answer to the device information: " + ErrorText(o.code),
             now);
        return;
      }
      record_.versionBefore = o.info.versionText;
      record_.model = o.info.modelText;
      // With no expected version every board is updated; a board already on it skips the update
      // unless force is set.
      const bool current =
          !settings_.expect.version.empty() && o.info.versionText == settings_.expect.version;
      if (current && !settings_.force) {
        AfterBoot(o.info, now);  // already runs the image: checked as after an update
        return;
      }
      phase_ = Phase::kEnterLoader;
      Run(StepKind::kEnterLoader, now);
      return;
    }
    case Phase::kEnterLoader:
      // The restart's reply may be lost as the frame leaves the bus; the loader tells.
      phase_ = Phase::kWaitLoader;
      deadline_ = now.steady + settings_.loaderTimeout;
      Poll(StepKind::kProbe, settings_.fastPoll, now);
      return;
    case Phase::kWaitLoader:
      // Probes every fastPoll until a loader appears or loaderTimeout has passed.
      if (o.presence == Presence::kLoader) {
        phase_ = Phase::kIdentifyLoader;
        Run(StepKind::kIdentifyLoader, now);
      } else if (now.steady >= deadline_) {
        Fail("enter-loader", "no answer",
             "no boot loader within " + Seconds(settings_.loaderTimeout) + " after the restart",
             now);
      } else {
        Poll(StepKind::kProbe, settings_.fastPoll, now);
      }
      return;
    case Phase::kHeader:
      if (o.code != kOk) {
        HeaderResult(o.code, now);
        return;
      }
      phase_ = Phase::kTransfer;
      transferStart_ = now.steady;
      Run(StepKind::kTransfer, now);
      return;
    case Phase::kTransfer:
      // Transfer time adds up over the retries.
      record_.transferMs += Ms(transferStart_, now.steady);
      if (o.code == kOk) {
        StartBoot(now);
      } else {
        TransferBroke(o.code, o.blocksSent, o.blockCount, now);
      }
      return;
    case Phase::kAfterTransfer: {
      const std::string at = "block " + records::Thousands(lastBlocksSent_) + " of " +
                             records::Thousands(lastBlockCount_);
      // A loader still on the bus retries from the header up to kMaxTransferRetries times, or not
      // at all when the page said it made its last try. retries_ + 1 counts every failed attempt,
      // so 3 retries mean 4.
      if (o.presence != Presence::kLoader) {
        Fail("transfer", "unplugged", "unplugged at " + at, now);
      } else if (retries_ >= kMaxTransferRetries || followLastTry_) {
        Fail("transfer", "transfer failed",
             "the transfer failed " + std::to_string(retries_ + 1) + " times, the last at " + at +
                 ": " + ErrorText(lastCode_),
             now);
      } else {
        ++retries_;
        record_.retries = retries_;
        phase_ = Phase::kHeader;
        if (settings_.followUpdates) {
          state_ = StationState::kFollowing;  // the page tries again itself
          host_.Changed();
        } else {
          Run(StepKind::kSendHeader, now);
        }
      }
      return;
    }
    case Phase::kWaitBoot:
      // Only an application that answered ends the wait; a loader seen meanwhile changes the
      // failure text at the deadline.
      if (o.presence == Presence::kApp && o.code == kOk) {
        record_.bootMs = Ms(bootStart_, now.steady);
        AfterBoot(o.info, now);
        return;
      }
      if (o.presence == Presence::kLoader) sawLoaderWhileBooting_ = true;
      if (now.steady >= deadline_) {
        record_.bootMs = Ms(bootStart_, now.steady);
        if (sawLoaderWhileBooting_) {
          Fail("boot", "boot loader",
               "back in its boot loader, not the application, " + Seconds(settings_.bootTimeout) +
                   " after the update",
               now);
        } else {
          Fail("boot", "no answer", "no answer within " + Seconds(settings_.bootTimeout), now);
        }
        return;
      }
      Poll(StepKind::kReadApp, settings_.fastPoll, now);
      return;
    case Phase::kConfig:
      if (ConfigFailed(o, "not written", now)) return;
      // The frame restarts to take the configuration, so the read-back waits until it has been
      // seen as something other than the application and then answers as the application again.
      phase_ = Phase::kConfigRestart;
      currentStep_ = "config";
      deadline_ = now.steady + settings_.configRestartTimeout;
      sawConfigRestart_ = false;
      Poll(StepKind::kReadApp, settings_.fastPoll, now);
      return;
    case Phase::kConfigRestart:
      // An application that did not answer does not count as the restart.
      if (o.presence != Presence::kApp) sawConfigRestart_ = true;
      if (sawConfigRestart_ && o.presence == Presence::kApp && o.code == kOk) {
        phase_ = Phase::kReadConfig;
        Run(StepKind::kReadConfig, now);
        return;
      }
      if (now.steady >= deadline_) {
        Fail("config", "no answer",
             sawConfigRestart_ ? "no answer within " + Seconds(settings_.configRestartTimeout) +
                                     " after the configuration was written"
                               : std::string("the frame did not restart to take the configuration"),
             now);
        return;
      }
      Poll(StepKind::kReadApp, settings_.fastPoll, now);
      return;
    case Phase::kReadConfig:
      if (ConfigFailed(o, "read back", now)) return;
      record_.config = "written and read back";
      AfterVerify(now);
      return;
    case Phase::kCalibration:
      if (o.code != kOk) {
        Fail("calibration", "refused", "calibration reset: " + ErrorText(o.code), now);
        return;
      }
      record_.calibrationReset = true;
      AfterVerify(now);
      return;
    case Phase::kAutoTest: {
      record_.autotestMs = Ms(autoTestStart_, now.steady);
      const AutoTestResult& a = o.autotest;
      switch (a.outcome) {
        case AutoTestOutcome::kVerdict:
          // Only a PASS verdict passes the board; each other outcome fails it with its own reason.
          if (a.verdict.code == kVerdictPass) {
            record_.autotest = "PASS";
            Finish(BoardResult::kPass, now);
          } else {
            record_.autotest = "NG";
            Fail("autotest", "AutoTest NG", VerdictCause(a.verdict, a.info, record_.lampRanges),
                 now);
          }
          return;
        case AutoTestOutcome::kTimedOut:
        case AutoTestOutcome::kCancelled:
          record_.autotest = "no verdict";
          Fail("autotest", "no verdict", a.missing, now);
          return;
        case AutoTestOutcome::kNoFrame:
          Fail("autotest", "no answer", "the AutoTest could not start: " + ErrorText(a.linkError),
               now);
          return;
        case AutoTestOutcome::kOldFirmware:
          Fail("autotest", "no verdicts",
               "firmware " + a.info.versionText + " gives no verdicts (from 4205 on)", now);
          return;
        case AutoTestOutcome::kNoLamps:
          Fail("autotest", "no lamps",
               "the frame reports " + std::to_string(a.info.xLampCount) + " X and " +
                   std::to_string(a.info.yLampCount) + " Y lamps",
               now);
          return;
        case AutoTestOutcome::kFrameStopped:
          Fail("autotest", "no answer", "the frame stopped answering the lamp reads", now);
          return;
      }
      return;
    }
  }
}

void StationEngine::UpdateBoardFound(const LoaderIdentity& loader, const Moment& now) {
  // Ignored unless waiting. The page's board starts at the header in kFollowing, since the page
  // ran the identify steps itself.
  if (state_ != StationState::kWaitBoard && state_ != StationState::kWaitLeave) return;
  // A look at the bus still under way belongs to the board before: its outcome is dropped.
  if (stepRunning_) dropStep_ = true;
  StartBoard(Presence::kLoader, now);
  state_ = StationState::kFollowing;
  char text[48];
  std::snprintf(text, sizeof text, "0x%04x v%d", static_cast<unsigned>(loader.releaseNumber),
                loader.loaderVersion);
  record_.loader = text;
  phase_ = Phase::kHeader;
  currentStep_ = "header";
  host_.Changed();
}

void StationEngine::UpdateHeaderChecked(int result, const Moment& now) {
  if (state_ != StationState::kFollowing) return;
  // A refused header leaves kFollowing for kWorking so that HeaderResult fails the board here; an
  // accepted one starts the transfer clock.
  if (result != kOk) {
    state_ = StationState::kWorking;
    HeaderResult(result, now);
    return;
  }
  phase_ = Phase::kTransfer;
  currentStep_ = "transfer";
  transferStart_ = now.steady;
}

void StationEngine::UpdateTransferFinished(int result, int blocksSent, int blockCount, bool lastTry,
                                           const Moment& now) {
  if (state_ != StationState::kFollowing) return;
  record_.transferMs += Ms(transferStart_, now.steady);
  if (result == kOk) {
    StartBoot(now);
    return;
  }
  // lastTry tells kAfterTransfer that the page will not try again, so that break fails the board.
  followLastTry_ = lastTry;
  TransferBroke(result, blocksSent, blockCount, now);
}

}  // namespace ostrel::station
