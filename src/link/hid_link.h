// CHidLink: the one path to the frame. Owns the open device, a reader thread that receives
// every input report and a watcher that stands the link aside while a sibling tool runs.
// Request() sends one 64-byte report and waits for the matching reply.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/key_combo.h"
#include "link/request_lock.h"
#include "transport/hid_transport.h"

namespace ostrel {

using HotkeyEventHandler =
    std::function<void(int byte5, int zone, std::uint32_t point, const KeyCombo& combo)>;
using HotkeyPositionHandler = std::function<void(int kind, std::uint32_t point)>;
using PenBoxHandler = std::function<void(int, int, int, int, int, int)>;
using SignalStatusHandler = std::function<void(int, int, int, int, int)>;
using RawReportHandler = std::function<void(const Report& report)>;

// The sibling tools the link stands aside for.
inline constexpr const char* kSiblingTools[] = {"Calibration.exe", "OstrelTest_D.exe"};

struct LinkOptions {
  std::shared_ptr<HidTransport> transport;
  // Lock file shared with other processes; empty: the one every user shares for the
  // transport's frames (its LockName). Unset optional: no cross-process lock (a frame no other
  // process can reach, in-process tests).
  std::optional<std::string> lockFile = std::string();
  bool watchProcesses = true;
  std::chrono::milliseconds watchInterval{1000};
  // Executable names of running processes; default: a scan of /proc.
  std::function<std::vector<std::string>()> listPrograms;
  // This program's own executable name; default: from /proc/self/exe.
  std::optional<std::string> ownProgramName;
};

struct LinkIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t releaseNumber = 0;
  std::string devicePath;
  std::string pathFilter;
};

struct LinkCounters {
  std::uint64_t writes = 0;
  std::uint64_t opens = 0;
  std::uint64_t drops = 0;
};

class CHidLink {
 public:
  explicit CHidLink(LinkOptions options);
  ~CHidLink();
  CHidLink(const CHidLink&) = delete;
  CHidLink& operator=(const CHidLink&) = delete;

  // One request, one reply: 0 or ERR_OTHER_TOOL, ERR_WRITE, ERR_NO_REPLY, ERR_NO_DEVICE,
  // ERR_BUSY. Requests to the application (0xFD) are tried twice, boot-loader requests once.
  int Request(const Report& request, Report& reply, std::uint32_t timeoutMs);

  bool FindAndOpen();
  void DropDevice();
  bool ProbeDevice();
  void Shutdown();

  bool IsOpen() const;
  LinkIdentity Identity() const;
  bool OtherToolRunning() const { return otherToolRunning_.load(); }
  // Why the last search found nothing usable, for messages ("permission denied ..."), or empty.
  std::string LastOpenProblem() const;
  LinkCounters Counters() const;
  HidTransport& Transport() { return *options_.transport; }

  void SetHotkeyEventHandler(HotkeyEventHandler handler);
  void SetHotkeyPositionHandler(HotkeyPositionHandler handler);
  void SetPenBoxHandler(PenBoxHandler handler);
  void SetSignalStatusHandler(SignalStatusHandler handler);
  void SetRawReportHandler(RawReportHandler handler);

  // Routes one input report: to a handler, or as a candidate reply to the pending request.
  // Called by the reader thread, and by a requester that reads an image block's reply itself;
  // public for tests.
  void DispatchReport(const Report& report);

  // The lock file that keeps other programs' requests apart from this one's, or empty.
  std::string LockPath() const { return lock_.Path(); }
  // Why requests are not kept apart from other programs' (the lock file cannot be used), or
  // empty.
  const std::string& LockProblem() const { return lock_.Problem(); }

 private:
  int WriteAndWait(const Report& request, Report& reply, std::chrono::milliseconds timeout);
  // Takes every report that waits on the handle now and routes it while no request is pending,
  // so that nothing that came before a request can pass for its reply. With pullMutex_ held.
  void DrainWaiting(HidHandle& handle);
  // Takes one waiting report, if any, and routes it; the result of the take.
  std::optional<ReadResult> TakeWaiting(HidHandle& handle);
  // The generation of the pending request: bumped each time one is armed.
  std::uint64_t ArmedGeneration();
  // Routes a report taken while `armedAtTake` was the generation: an unsolicited one to its
  // handler, a candidate reply, after the handlers of every report before it, to the request
  // pending then, if that one still is. No lock of the link is held while handlers run.
  void Route(const Report& report, std::uint64_t armedAtTake);
  void Defer(const Report& report);
  void RouteReply(const Report& report, std::uint64_t armedAtTake);
  void DeliverDeferred();
  void CallHandler(const Report& report);
  // A candidate reply that does not answer the pending request: false when it is one of this
  // link's own (a copy of the reply just taken, a late answer to a request that got none).
  bool ForeignLocked(const Report& report) const;
  bool OpenCandidate(const HidDeviceEntry& entry);
  // Drops the open device; with `only`, just when that is still the open handle.
  void Drop(const HidHandle* only);
  void ReaderLoop();
  void WatchLoop();
  bool SiblingRunning() const;
  std::shared_ptr<HidHandle> CurrentHandle() const;

  // Handlers are copied out under the lock and called outside it, so a page may replace its
  // handler while a report is being delivered.
  template <class F>
  F Slot(const F& slot) {
    std::lock_guard lock(handlerMutex_);
    return slot;
  }
  template <class F>
  void SetSlot(F& slot, F handler) {
    std::lock_guard lock(handlerMutex_);
    slot = std::move(handler);
  }

  LinkOptions options_;
  RequestLock lock_;

  // How long the last reply took, for requests of one kind in a row (a firmware image's
  // blocks): the next one is waited for by sleeping until shortly before it is due and then on
  // the spot. Only the holder of the request lock uses it.
  struct ReplyTiming {
    std::uint8_t kind[3] = {0, 0, 0};  // target, group, sub-command
    std::chrono::steady_clock::duration last{0};
  };
  ReplyTiming replyTiming_;

  mutable std::mutex deviceMutex_;
  std::shared_ptr<HidHandle> handle_;
  LinkIdentity identity_;
  std::string openProblem_;
  LinkCounters counters_;
  std::atomic<std::uint16_t> release_{0};
  std::condition_variable deviceChanged_;

  // The reply slot, the pending request and "RECEIVE", guarded together so that a match and
  // the hand-over of its bytes are one step.
  std::mutex slotMutex_;
  std::condition_variable receive_;
  Report replySlot_{};
  Report pending_{};
  bool hasPending_ = false;
  bool received_ = false;
  Report matchedReply_{};
  std::chrono::steady_clock::time_point matchedAt_;
  std::uint64_t wakeCount_ = 0;       // bumped when the device is dropped or vanishes
  std::atomic<bool> replied_{false};  // received_, readable without the lock
  // A reply came during the pending request that none of this link's requests asked for.
  bool foreignHeard_ = false;
  std::uint64_t armed_ = 0;  // generation of the pending request
  Report lastTaken_{};       // the last reply handed to a requester
  bool hasLastTaken_ = false;
  // The latest requests that got no reply in time, so that their late answers are known as ours.
  static constexpr std::size_t kUnansweredKept = 4;
  std::array<Report, kUnansweredKept> unanswered_{};
  std::size_t unansweredCount_ = 0;
  std::size_t unansweredNext_ = 0;

  // Held while a report is taken from the handle and routed, and by a requester from draining
  // the handle until its request is pending: a report taken before the request was written is
  // routed before it is pending, never after.
  std::mutex pullMutex_;

  std::atomic<bool> probing_{false};
  std::atomic<bool> otherToolRunning_{false};
  std::atomic<bool> stopping_{false};

  std::mutex dispatchMutex_;
  std::mutex deferredMutex_;
  std::deque<Report> deferred_;
  std::mutex handlerMutex_;
  HotkeyEventHandler hotkeyEvent_;
  HotkeyPositionHandler hotkeyPosition_;
  PenBoxHandler penBox_;
  SignalStatusHandler signalStatus_;
  RawReportHandler rawReport_;

  std::mutex watchMutex_;
  std::condition_variable watchWake_;

  std::thread reader_;
  std::thread watcher_;
  std::once_flag shutdownOnce_;
};

}  // namespace ostrel
