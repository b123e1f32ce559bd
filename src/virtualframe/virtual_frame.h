// VirtualFrame: an emulated touch frame on an emulated bus. It answers the reports written to
// it as the application firmware or the boot loader would, restarts into its loader, takes new
// images, sends unsolicited reports on demand, lets its lamps be broken and mended, takes
// fingers on its glass and reports them, and injects faults. Thread-safe.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "transport/hid_transport.h"
#include "transport/report.h"
#include "virtualframe/app_commands.h"
#include "virtualframe/boot_loader_emulation.h"
#include "virtualframe/fault_plan.h"
#include "virtualframe/finger_script.h"
#include "virtualframe/fingers.h"
#include "virtualframe/scheduler.h"
#include "virtualframe/touch_output.h"
#include "virtualframe/unsolicited.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {

// Hears everything the frame does on the bus. Calls come one at a time, in order, from the
// thread that caused them or from the frame's scheduler thread. A listener may call the
// frame's const getters but must not send to it, plug it or (un)register listeners.
class FrameListener {
 public:
  virtual ~FrameListener() = default;
  // A report the frame sends: a reply or an unsolicited report.
  virtual void OnReport(const Report& report) = 0;
  // `entry` arrived on the bus (present) or left it.
  virtual void OnBusChange(bool present, const HidDeviceEntry& entry) = 0;
  // The contacts of one beat of the touch output, right after its touch reports: what the
  // host's pointer follows.
  virtual void OnTouchOutput(const TouchOutput&) {}
};

struct FrameTimings {
  std::chrono::milliseconds restartDrop{10};     // restart or image-end reply -> off the bus
  std::chrono::milliseconds loaderAppear{200};   // off the bus -> the boot loader on it
  std::chrono::milliseconds loaderWindow{4000};  // the loader waits this long for an image
  std::chrono::milliseconds appAppear{200};      // off the bus -> the application on it
};

struct FrameOptions {
  std::string appPath = "virtual:frame-1";
  std::string loaderPath = "virtual:loader-1";
  FrameTimings timings;
  bool startPresent = true;
  // The touch output's beat: one set of touch reports per beat while fingers are down.
  std::chrono::milliseconds touchPeriod{10};
  // The beats run only when AdvanceTouchClock is called (tests), not on the frame's own clock.
  bool manualTouchClock = false;
  // The frame's time (its timings, late replies, exchange times) stands still until
  // AdvanceClock() moves it on: for tests that must not depend on the machine's speed.
  bool manualClock = false;
};

enum class FrameMode { kApplication, kBootLoader };

struct BusState {
  bool present = false;
  HidDeviceEntry entry;      // the device on the bus, or the last one that was
  std::uint64_t plugId = 0;  // changes with every arrival
};

class VirtualFrame {
 public:
  explicit VirtualFrame(FrameProfile profile = DefaultProfile(), FrameOptions options = {});
  ~VirtualFrame();
  VirtualFrame(const VirtualFrame&) = delete;
  VirtualFrame& operator=(const VirtualFrame&) = delete;

  bool Present() const;
  HidDeviceEntry BusEntry() const;
  BusState Bus() const;
  FrameMode Mode() const;
  // What the application firmware reports now (changed by writes and new images).
  FrameProfile Running() const;
  TransferReport LastTransfer() const;
  // Requests that reached the present frame since the fault plan was last set.
  std::uint64_t RequestCount() const;
  // The group and sub-command of each of them, in order (the first 4096).
  std::vector<std::pair<std::uint8_t, std::uint8_t>> RequestKinds() const;
  const std::string& ProfileName() const { return profileName_; }

  // Pulls the frame off the bus / plugs it back in (as a power cycle: the application starts,
  // or the boot loader when there is no good application).
  void Unplug();
  void Replug();
  // Restarts the running application as its restart command does: off the bus, the boot
  // loader for its window, then the application again. False when no application runs.
  bool Restart();
  // Swaps the board, as a worker on a production line does: the one on the bus leaves, and a
  // new board, fresh from the profile but with no good application, arrives in its loader.
  void NextBoard();
  // Which board this is: 1 for the first, one more with every new board.
  std::uint64_t BoardNumber() const;

  void AddListener(FrameListener* listener);
  void RemoveListener(FrameListener* listener);

  // One output report from the host; false (nothing done) when the frame is not on the bus,
  // or, with `plugId`, when that plug-in of the frame has gone.
  bool HandleRequest(const Report& request);
  bool HandleRequest(const Report& request, std::uint64_t plugId);

  // Unsolicited reports of the application; false when it is not on the bus.
  bool SendPenBox(const std::array<std::uint8_t, 6>& slots);
  bool SendHotkeyEvent(std::uint8_t zone, std::uint16_t x, std::uint16_t y, const HotkeyKeys& keys);
  bool SendHotkeyPosition(std::uint8_t kind, std::uint16_t x, std::uint16_t y);
  bool SendVerdict(std::uint8_t code, std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                   std::uint16_t lastLamp);

  // The pen-box slots: kept, and sent as a pen-box report when the application is on the bus
  // (the result says whether it was sent).
  bool SetPenBox(const std::array<std::uint8_t, 6>& slots);
  std::array<std::uint8_t, 6> PenBox() const;

  // The lamps, as a person changes them on a real frame: axis 0 = X, 1 = Y; side 0 = sender,
  // 1 = receiver; physical lamps, 0-based, inclusive. Value readings and the verdict follow at
  // once, standard and power at the next InitPower or start. False, with *error set and
  // nothing changed, for a range that is not on its axis.
  bool KillLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                 std::uint16_t lastLamp, std::string* error = nullptr);
  bool WeakenLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                   std::uint16_t lastLamp, std::uint8_t level, std::string* error = nullptr);
  bool RestoreLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                    std::uint16_t lastLamp, std::string* error = nullptr);
  // Every fault, block and channel fault gone; the noise stays.
  void RestoreAllLamps();
  // False for an axis other than 0 or 1.
  bool SetAxisBlocked(std::uint8_t axis, bool blocked);
  // 1..3, or 0 for none; false otherwise.
  bool SetChannelFault(std::uint8_t channel);
  void SetSignalNoise(std::uint8_t amplitude);
  LampConditions Lamps() const;
  // Touch enable, lamp LEDs and ShowAll as the host last set them.
  SignalSettings HostSettings() const;

  // The verdict the frame would report now.
  FrameVerdict Verdict() const;
  // Makes the frame report `verdict` whatever its lamps say; nullopt: the lamps decide again.
  void OverrideVerdict(std::optional<FrameVerdict> verdict);
  // Sends the current verdict unasked; false when the application is not on the bus.
  bool SendCurrentVerdict();
  // Sends it every `period` from now on (while the application is on the bus); 0 stops.
  void SendVerdictEvery(std::chrono::milliseconds period);

  // Fingers on the glass, in millimetres of the frame's coordinates. A finger is reported on
  // every beat while it is down and inside the sensed area, through the frame's calibration,
  // reverse, rotation and touch mode; its lift is reported once. PutFinger gives the new
  // finger's id, or nullopt for a diameter outside (0, 200] mm.
  std::optional<int> PutFinger(GlassPoint centre, double diameterMm = kDefaultFingerDiameterMm);
  bool MoveFinger(int id, GlassPoint centre);
  bool LiftFinger(int id);
  void LiftAllFingers();
  // Plays a script from the next beat on (its time 0), beside fingers already down.
  void PlayFingers(FingerScript script);
  std::vector<Finger> FingersDown() const;
  // Millimetres of the segment a–b under the fingers down now.
  double CoveredLength(GlassPoint a, GlassPoint b) const;
  FrameGeometry Geometry() const;
  // Where the frame would report a finger at `p` now; nullopt outside the sensed area.
  std::optional<ReportedPoint> ReportedAt(GlassPoint p) const;
  // No finger down, none still to come from a script, no lift still to report.
  bool FingersIdle() const;
  // The hotkey table that fires now, or the one kept in flash.
  HotkeyTable Hotkeys(bool stored = false) const;
  // A point where a finger lands in hotkey zone `zone` as the frame holds it now; none for a
  // disabled zone or one off the glass.
  std::optional<GlassPoint> HotkeyZonePoint(int zone) const;
  // The touch clock: milliseconds of beats since the frame was made.
  std::int64_t TouchClockMs() const;
  // With a manual touch clock: runs the beats that fall in the next `span` on this thread;
  // false (nothing done) when the frame keeps its own time.
  bool AdvanceTouchClock(std::chrono::milliseconds span);

  // Replaces the fault plan and restarts the request count.
  void SetFaultPlan(const FaultPlan& plan);
  void SetTimings(const FrameTimings& timings);

  // With a manual clock: lets `by` pass, doing on this thread everything that falls due.
  void AdvanceClock(std::chrono::microseconds by) { scheduler_.Advance(by); }
  // Sends, from this thread, the replies (and other steps) that are due now: a host that reads
  // at the moment a reply falls due gets it then, not when the frame's own thread wakes.
  void DeliverDue() { scheduler_.RunDue(); }

 private:
  // All of these run with deliveryMutex_ held.
  void Arrive(FrameMode mode);
  void Leave();
  void Deliver(const Report& report);
  bool SendUnsolicited(const Report& report);
  // Runs `step` at `due` unless the boot sequence `seq` was superseded meanwhile.
  void ScheduleStep(Scheduler::Clock::time_point due, std::uint64_t seq,
                    std::function<void()> step);
  // Cancels the bus steps still scheduled and gives the new sequence and the timings.
  std::pair<std::uint64_t, FrameTimings> NewBootSequence();
  void StartRestart(Scheduler::Clock::time_point replyTime);
  void StartNewImage(Scheduler::Clock::time_point replyTime);
  // A board that took its image and now runs it makes way for the next one, on a line.
  void ScheduleNextBoard();
  // The board on the line (or, already off the bus, the place it left) is swapped for the
  // next one after `after`, unless the bus changes meanwhile.
  void ScheduleSwap(std::chrono::milliseconds after);
  // The line's fault for this board, if the profile has one. mutex_ held.
  const BoardFault* BoardFaultLocked() const;
  // The old board is off the bus: put a fresh one in its place. Runs with mutex_ held.
  void FreshBoardLocked();
  HidDeviceEntry EntryLocked() const;
  void ScheduleVerdict(std::uint64_t seq, std::chrono::milliseconds period);
  // One beat of the touch output: scripts move their fingers, the contacts go out.
  void TouchBeat();
  // Starts the frame's own beats after a change to the fingers, unless they run already.
  void WakeTouchClock();
  void RealTimeBeat();
  // Brings the touch clock up to the time that passed while no beats ran. mutex_ held.
  void CatchUpTouchClockLocked();
  bool TouchIdleLocked() const;
  // The raw scan output is on and the application runs on the bus.
  bool RawScanningLocked() const;

  const std::string profileName_;
  const FrameOptions options_;
  const FrameProfile initial_;  // what every new board starts as

  // Lock order: deliveryMutex_, then mutex_. deliveryMutex_ is held while a request is answered
  // and its replies are handed to listeners, so bus changes and reports reach them in order.
  mutable std::mutex deliveryMutex_;
  std::vector<FrameListener*> listeners_;

  mutable std::mutex mutex_;
  FrameTimings timings_;
  AppState app_;
  LoaderEmulation loader_;
  bool present_ = false;
  FrameMode mode_ = FrameMode::kApplication;
  bool stuck_ = false;         // no good application: every start ends in the loader
  bool boardUpdated_ = false;  // this board took a good image
  std::uint64_t boardNumber_ = 1;
  std::uint64_t plugId_ = 0;
  std::uint64_t bootSeq_ = 0;  // bumped to cancel scheduled bus steps
  FaultPlan plan_;
  std::optional<Report> lingering_;  // a duplicate held back for the next reply
  std::uint64_t requestCount_ = 0;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> requestKinds_;
  std::mt19937 rng_;
  std::array<std::uint8_t, 6> penBox_{};
  std::uint64_t verdictSeq_ = 0;  // bumped to cancel the periodic verdict

  FingerSet fingers_;
  std::vector<ScriptPlayer> players_;
  TouchOutputBuilder touchOutput_;
  const Scheduler::Clock::time_point touchEpoch_;
  std::int64_t touchTimeMs_ = 0;     // the time the next beat stands for
  std::int64_t touchPendingMs_ = 0;  // manual clock: time given but not yet a whole beat
  bool touchTicking_ = false;        // the frame's own beats are scheduled
  Scheduler::Clock::time_point nextBeat_;

  Scheduler scheduler_;
};

}  // namespace ostrel::vf
