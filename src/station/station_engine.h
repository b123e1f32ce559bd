// StationEngine: the production station as a humble state machine. Board events, step outcomes
// and ticks go in; the steps to run, the serial label to ask for and the finished records come
// out through the host. It never sleeps, opens files or talks to the frame itself, so that
// `ostrel station` and the desktop tool's automatic mode run the same engine, and tests drive
// it with any clock.
//
// Per board: detect → (label) → identify → update when needed (restart into the boot loader,
// header, transfer, retries) → the application back within the boot time-out → verify what
// the image gives → calibration reset → AutoTest → one whole record → wait for the board to
// leave. A board that fails at any step gets its record naming the step and the cause, and
// the station goes on with the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "records/board_record.h"
#include "station/board_steps.h"
#include "station/station_settings.h"

namespace ostrel::station {

using SteadyTime = std::chrono::steady_clock::time_point;

// A moment as the engine sees it: the steady clock for its time-outs, the wall clock (UTC,
// milliseconds since the epoch) for the records.
struct Moment {
  SteadyTime steady;
  std::int64_t wallMs = 0;
};
// This moment on both clocks.
Moment MomentNow();

class StationHost {
 public:
  virtual ~StationHost() = default;
  // Runs the step off the engine's thread; its outcome comes back through StepDone. One at a
  // time.
  virtual void RunStep(const StepRequest& request) = 0;
  // Asks the step under way to end early (an AutoTest); it still reports through StepDone.
  virtual void CancelStep() = 0;
  // The label of board `boardNo`; it comes back through SerialEntered.
  virtual void AskSerial(std::int64_t boardNo) = 0;
  // Stores the record whole (file, server, report); false with *error when it could not.
  virtual bool WriteRecord(const records::BoardRecord& record, std::string* error) = 0;
  // One line for the operator: a board's result, what the station waits for, a problem.
  virtual void Say(const std::string& line) = 0;
  virtual void Changed() = 0;
};

enum class StationState {
  kIdle,
  kWaitBoard,
  kAwaitSerial,
  kWorking,    // a step of the board runs or is due
  kFollowing,  // the update page runs the update (desktop tool)
  kWaitLeave,
  kStopped,
};

struct StationCounts {
  std::int64_t boards = 0;
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t abandoned = 0;
};

class StationEngine {
 public:
  StationEngine(StationSettings settings, StationHost& host)
      : settings_(std::move(settings)), host_(host), nextBoardNo_(settings_.firstBoardNo) {}

  void Start(const Moment& now);
  // Time passed: runs what fell due. Call it often (every 10–20 ms), and after every event.
  void Tick(const Moment& now);
  void StepDone(const StepOutcome& outcome, const Moment& now);
  void SerialEntered(const std::string& label, const Moment& now);
  // Ctrl+C: the first finishes the board in progress and stops; the second abandons it (a
  // whole record that says so) as soon as the step under way returns.
  void Interrupt(const Moment& now);
  // Something arrived or left on the bus: look at once.
  void BusChanged(const Moment& now);

  // The update page's own flow (followUpdates): it found a board in its loader, checked the
  // header, finished a transfer (`lastTry`: it will not try again).
  void UpdateBoardFound(const LoaderIdentity& loader, const Moment& now);
  void UpdateHeaderChecked(int result, const Moment& now);
  void UpdateTransferFinished(int result, int blocksSent, int blockCount, bool lastTry,
                              const Moment& now);

  // The image the next board gets (the update page's file may change between boards).
  void SetImage(std::string name, ImageClaim expect) {
    settings_.imageName = std::move(name);
    settings_.expect = std::move(expect);
  }

  StationState State() const { return state_; }
  bool Stopped() const { return state_ == StationState::kStopped; }
  bool StepRunning() const { return stepRunning_; }
  const StationCounts& Counts() const { return counts_; }
  // The last finished board, if any.
  const std::optional<records::BoardRecord>& Last() const { return last_; }
  // Boards per hour since the first board arrived; 0 before the first record.
  double BoardsPerHour(const Moment& now) const;
  // Why the station stopped by itself (a record that could not be written); "" otherwise.
  const std::string& StopReason() const { return stopReason_; }
  // What the station does now, for the status line: "waiting for a board", "board 3: transfer".
  std::string Activity() const;

 private:
  enum class Phase {
    kNone,
    kIdentifyLoader,
    kIdentifyApp,
    kEnterLoader,
    kWaitLoader,
    kHeader,
    kTransfer,
    kAfterTransfer,  // is the board still there?
    kWaitBoot,
    kConfig,
    kConfigRestart,  // the frame leaves and comes back to take the configuration
    kReadConfig,
    kCalibration,
    kAutoTest,
  };

  void Run(StepKind kind, const Moment& now);
  void Poll(StepKind kind, std::chrono::milliseconds after, const Moment& now);
  void StartBoard(Presence presence, const Moment& now);
  void Begin(const Moment& now);
  void AfterLoaderIdentity(const LoaderIdentity& loader, const Moment& now);
  void AfterBoot(const DeviceInfo& info, const Moment& now);
  void AfterVerify(const Moment& now);
  void Fail(const std::string& step, const std::string& reason, const std::string& cause,
            const Moment& now);
  void Finish(records::BoardResult result, const Moment& now);
  void WaitForLeave(const Moment& now);
  void StopNow();
  void Abandon(const Moment& now);
  void HeaderResult(int code, const Moment& now);
  void StartBoot(const Moment& now);
  // A configuration step that failed (unanswered, or what it found wrong) fails the board.
  bool ConfigFailed(const StepOutcome& o, const char* reason, const Moment& now);
  void OnProbe(const StepOutcome& o, const Moment& now);
  void TransferBroke(int code, int blocksSent, int blockCount, const Moment& now);
  std::int64_t Ms(SteadyTime from, SteadyTime to) const;

  StationSettings settings_;
  StationHost& host_;
  StationState state_ = StationState::kIdle;
  Phase phase_ = Phase::kNone;
  bool stepRunning_ = false;
  bool dropStep_ = false;        // the outcome of the step under way is for a board gone before
  std::optional<StepKind> due_;  // a poll step waiting for its time
  SteadyTime dueAt_{};
  SteadyTime deadline_{};  // of the wait in progress
  bool stopAfterBoard_ = false;
  bool abandon_ = false;
  bool sawLoaderWhileBooting_ = false;
  bool sawConfigRestart_ = false;
  int retries_ = 0;
  int lastBlocksSent_ = 0, lastBlockCount_ = 0, lastCode_ = 0;
  bool followLastTry_ = false;
  std::string currentStep_;
  std::optional<std::string> pendingSerial_;
  Presence leaveReference_ = Presence::kNone;
  Presence lastPresence_ = Presence::kNone;
  std::int64_t nextBoardNo_;
  Presence arrivedAs_ = Presence::kNone;
  records::BoardRecord record_;
  SteadyTime boardStart_{}, transferStart_{}, bootStart_{}, autoTestStart_{};
  std::int64_t waitedMs_ = 0;  // for the label: the operator's time, not the station's
  SteadyTime serialAsked_{};
  StationCounts counts_;
  std::optional<records::BoardRecord> last_;
  std::optional<SteadyTime> firstArrival_;
  SteadyTime lastFinish_{};
  std::string stopReason_;
};

}  // namespace ostrel::station
