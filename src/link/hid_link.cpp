#include "link/hid_link.h"

#include <algorithm>

#include "link/errors.h"
#include "link/report_match.h"
#include "platform/process_scan.h"
#include "transport/frame_selection.h"

namespace ostrel {
namespace {

constexpr std::uint16_t kFrameVendor = 0x1101;
// A reply usually comes within microseconds of the write on a local frame: it is waited for
// this long on the spot before the requester sleeps.
constexpr auto kReplySpin = std::chrono::microseconds(50);
// For a reply whose time is known from the one before: the requester wakes this much before it
// is due (a timed sleep ends late by tens of microseconds), and waits on the spot up to this
// much after it.
constexpr auto kWakeBeforeReply = std::chrono::microseconds(120);
constexpr auto kSpinAfterReply = std::chrono::microseconds(100);

using SteadyClock = std::chrono::steady_clock;

bool IsImageBlock(const Report& q) {
  return q[0] == kLoaderTarget && q[1] == 0xA0 && q[2] == 0x02;
}

bool IsSibling(const std::string& name) {
  return std::any_of(std::begin(kSiblingTools), std::end(kSiblingTools),
                     [&](const char* sibling) { return name == sibling; });
}

}  // namespace

CHidLink::CHidLink(LinkOptions options)
    : options_(std::move(options)), lock_(options_.lockFile, options_.transport->LockName()) {
  if (!options_.listPrograms) options_.listPrograms = RunningProgramNames;
  if (!options_.ownProgramName) options_.ownProgramName = OwnProgramName();
  // A sibling that runs already has the frame: stand aside from the first request on, not
  // only from the watcher's first look a second later.
  if (options_.watchProcesses && !IsSibling(*options_.ownProgramName)) {
    otherToolRunning_ = SiblingRunning();
  }
  reader_ = std::thread([this] { ReaderLoop(); });
  if (options_.watchProcesses) watcher_ = std::thread([this] { WatchLoop(); });
}

bool CHidLink::SiblingRunning() const {
  const std::vector<std::string> names = options_.listPrograms();
  return std::any_of(names.begin(), names.end(), IsSibling);
}

CHidLink::~CHidLink() {
  Shutdown();
}

int CHidLink::Request(const Report& request, Report& reply, std::uint32_t timeoutMs) {
  if (otherToolRunning_) return ERR_OTHER_TOOL;
  const std::chrono::milliseconds timeout(timeoutMs);
  if (!lock_.TryLockFor(timeout)) return ERR_BUSY;
  if (!probing_ && !IsOpen() && !FindAndOpen()) {
    lock_.Unlock();
    return ERR_NO_DEVICE;
  }
  int r = WriteAndWait(request, reply, timeout);
  // The boot loader counts its blocks: a repeated block would corrupt the image. A device
  // dropped while we waited is not tried again either: there is nothing left to write to. Nor
  // is a request that another program's replies crossed: a second try would be a guess.
  if (r != kOk && r != ERR_OTHER_PROGRAM && request[0] != kLoaderTarget && IsOpen()) {
    r = WriteAndWait(request, reply, timeout);
  }
  // The frame answers; it is the other program that is in the way.
  if (r != kOk && r != ERR_OTHER_PROGRAM && IsOpen()) DropDevice();
  lock_.Unlock();
  return r;
}

int CHidLink::WriteAndWait(const Report& request, Report& reply,
                           std::chrono::milliseconds timeout) {
  std::shared_ptr<HidHandle> handle = CurrentHandle();
  if (!handle) return ERR_WRITE;
  std::uint64_t wakeAtStart;
  {
    // What waits now came before the request: it is routed before the request is pending.
    std::lock_guard pull(pullMutex_);
    DrainWaiting(*handle);
    std::lock_guard lock(slotMutex_);
    ++armed_;
    received_ = false;
    foreignHeard_ = false;
    replied_.store(false, std::memory_order_relaxed);
    pending_ = request;
    hasPending_ = true;
    wakeAtStart = wakeCount_;
  }
  auto clearPending = [this] {
    std::lock_guard lock(slotMutex_);
    hasPending_ = false;
    pending_ = {};
  };
  {
    std::lock_guard lock(deviceMutex_);
    ++counters_.writes;
  }
  const bool sameKind =
      std::equal(std::begin(replyTiming_.kind), std::end(replyTiming_.kind), request.begin());
  const SteadyClock::duration expected = sameKind ? replyTiming_.last : SteadyClock::duration{};
  std::copy_n(request.begin(), 3, replyTiming_.kind);
  replyTiming_.last = {};
  const SteadyClock::time_point written = SteadyClock::now();
  if (!handle->Write(request, timeout)) {
    clearPending();
    return ERR_WRITE;
  }
  // The reply's time-out runs from the end of the write, the reply times from its start.
  const SteadyClock::time_point wroteAt = SteadyClock::now();
  const auto done = [&] { return received_ || wakeCount_ != wakeAtStart; };
  // Each wake-up costs tens of microseconds, twice per exchange with the reader in between: a
  // reply that comes after a millisecond would pay for both on every block of an image.
  SteadyClock::time_point spinUntil = wroteAt + kReplySpin;
  if (expected > kWakeBeforeReply + kReplySpin) {
    std::unique_lock lock(slotMutex_);
    receive_.wait_until(lock, written + expected - kWakeBeforeReply, done);
    spinUntil = written + expected + kSpinAfterReply;
  }
  // An image block's reply is read here, not by the reader thread, whose wake-up would stand
  // between every block and the next. The reader still takes what comes while we sleep.
  bool readHere = IsImageBlock(request);
  const bool polled = readHere;
  if (polled) handle->BeginPolling();
  while (!replied_.load(std::memory_order_acquire) && SteadyClock::now() < spinUntil) {
    const std::optional<ReadResult> got = readHere ? TakeWaiting(*handle) : std::nullopt;
    if (got == ReadResult::kReport) continue;
    if (got) readHere = false;  // gone or cancelled: the reader deals with that
    std::this_thread::yield();
  }
  if (polled) handle->EndPolling();
  std::unique_lock lock(slotMutex_);
  receive_.wait_until(lock, wroteAt + timeout, done);
  if (!received_) {
    // Timed out, or the device was dropped or vanished while we waited: nothing valid came.
    // A late answer to it is known as this link's own when it comes.
    unanswered_[unansweredNext_] = pending_;
    unansweredNext_ = (unansweredNext_ + 1) % kUnansweredKept;
    unansweredCount_ = std::min(unansweredCount_ + 1, kUnansweredKept);
    hasPending_ = false;
    pending_ = {};
    return foreignHeard_ ? ERR_OTHER_PROGRAM : ERR_NO_REPLY;
  }
  // A reply came that no request of ours asked for: the one taken may be another program's.
  if (foreignHeard_) return ERR_OTHER_PROGRAM;
  reply = matchedReply_;
  {
    // A reply taken late (we woke late) must not push the next wake-up later still: the time
    // falls at once and rises slowly.
    const SteadyClock::duration took = matchedAt_ - written;
    if (expected == SteadyClock::duration{} || took < expected) {
      replyTiming_.last = took;
    } else {
      replyTiming_.last = expected + (took - expected) / 16;
    }
  }
  return kOk;
}

void CHidLink::DispatchReport(const Report& report) {
  Route(report, ArmedGeneration());
}

std::uint64_t CHidLink::ArmedGeneration() {
  std::lock_guard lock(slotMutex_);
  return armed_;
}

void CHidLink::Defer(const Report& report) {
  std::lock_guard lock(deferredMutex_);
  deferred_.push_back(report);
}

void CHidLink::Route(const Report& report, std::uint64_t armedAtTake) {
  // Whatever came before a reply is handled before the reply is handed over, as on a link that
  // routes one report after the other.
  const bool reply = ClassifyReport(report) == ReportKind::kCandidateReply;
  if (!reply) Defer(report);
  DeliverDeferred();
  if (reply) RouteReply(report, armedAtTake);
}

void CHidLink::DeliverDeferred() {
  // The reader and, during an image transfer, the requester both deliver: one at a time and in
  // the order the reports came, so a handler is never called twice at once.
  std::lock_guard dispatching(dispatchMutex_);
  for (;;) {
    Report report{};
    {
      std::lock_guard lock(deferredMutex_);
      if (deferred_.empty()) return;
      report = deferred_.front();
      deferred_.pop_front();
    }
    CallHandler(report);
  }
}

void CHidLink::CallHandler(const Report& report) {
  const std::uint16_t release = release_.load();
  switch (ClassifyReport(report)) {
    case ReportKind::kRaw:
      if (auto h = Slot(rawReport_)) h(report);
      return;
    case ReportKind::kPenBox:
      if (auto h = Slot(penBox_)) {
        const PenBoxArgs a = DecodePenBox(report);
        h(a.slots[0], a.slots[1], a.slots[2], a.slots[3], a.slots[4], a.slots[5]);
      }
      return;
    case ReportKind::kHotkeyEvent:
      if (auto h = Slot(hotkeyEvent_)) {
        const HotkeyEventArgs a = DecodeHotkeyEvent(report, release);
        h(a.byte5, a.zone, a.point, a.combo);
      }
      return;
    case ReportKind::kHotkeyPosition:
      if (auto h = Slot(hotkeyPosition_)) {
        const HotkeyPositionArgs a = DecodeHotkeyPosition(report, release);
        h(a.kind, a.point);
      }
      return;
    case ReportKind::kSignalStatus:
      if (auto h = Slot(signalStatus_)) {
        const SignalStatusArgs a = DecodeSignalStatus(report);
        h(a.values[0], a.values[1], a.values[2], a.values[3], a.values[4]);
      }
      return;
    case ReportKind::kHotkeyOther:
    case ReportKind::kCandidateReply:
      return;
  }
}

void CHidLink::RouteReply(const Report& report, std::uint64_t armedAtTake) {
  bool matched = false;
  {
    std::lock_guard lock(slotMutex_);
    replySlot_ = report;
    // Taken before the request now pending was armed: it came before that request was sent.
    if (armedAtTake != armed_) return;
    // The reply is handed over with the match: a later report cannot overwrite it, and with
    // the pending request cleared a late duplicate cannot complete the next request.
    if (hasPending_ && ReplyMatches(pending_, report)) {
      matchedReply_ = report;
      matchedAt_ = SteadyClock::now();
      lastTaken_ = report;
      hasLastTaken_ = true;
      received_ = true;
      replied_.store(true, std::memory_order_release);
      hasPending_ = false;
      pending_ = {};
      matched = true;
    } else if (hasPending_ && ForeignLocked(report)) {
      foreignHeard_ = true;
    }
  }
  if (matched) receive_.notify_all();
}

bool CHidLink::ForeignLocked(const Report& report) const {
  if (hasLastTaken_ && report == lastTaken_) return false;  // a copy of our last reply
  for (std::size_t i = 0; i < unansweredCount_; ++i) {
    if (ReplyMatches(unanswered_[i], report)) return false;  // came late, but is ours
  }
  return true;
}

void CHidLink::DrainWaiting(HidHandle& handle) {
  // Replies that wait now answer requests of before: no request is pending to take them.
  Report report{};
  while (handle.TryRead(report) == ReadResult::kReport) {
    if (!otherToolRunning_ && ClassifyReport(report) != ReportKind::kCandidateReply) {
      Defer(report);
    }
  }
}

std::optional<ReadResult> CHidLink::TakeWaiting(HidHandle& handle) {
  Report report{};
  std::optional<ReadResult> got;
  std::uint64_t armed = 0;
  {
    std::lock_guard pull(pullMutex_);
    got = handle.TryRead(report);
    armed = ArmedGeneration();
  }
  // Routed with no lock of the link held, since handlers may wait for a page that is in a
  // request; the generation taken with the report keeps it from a request armed since.
  if (got == ReadResult::kReport && !otherToolRunning_) Route(report, armed);
  return got;
}

bool CHidLink::FindAndOpen() {
  {
    std::lock_guard lock(deviceMutex_);
    if (handle_) handle_->Cancel();
    handle_.reset();
    openProblem_.clear();
  }
  for (const HidDeviceEntry& entry : SelectCandidates(options_.transport->Enumerate())) {
    if (OpenCandidate(entry)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return true;
    }
  }
  return false;
}

bool CHidLink::OpenCandidate(const HidDeviceEntry& entry) {
  OpenResult opened = options_.transport->Open(entry.path);
  if (!opened.handle) {
    if (opened.error == OpenError::kPermissionDenied) {
      std::lock_guard lock(deviceMutex_);
      openProblem_ = "permission denied on " + entry.path +
                     ": install the udev rule (see README) and plug the frame in again";
    }
    return false;
  }
  {
    std::lock_guard lock(deviceMutex_);
    handle_ = std::shared_ptr<HidHandle>(std::move(opened.handle));
    // The identity is in place during the probe so that its reports decode as this device's.
    identity_ = {entry.vendorId, entry.productId, entry.releaseNumber, entry.path, "&col03"};
    release_ = entry.releaseNumber;
    ++counters_.opens;
  }
  deviceChanged_.notify_all();
  if (entry.vendorId == kFrameVendor || ProbeDevice()) return true;
  std::shared_ptr<HidHandle> rejected;
  {
    std::lock_guard lock(deviceMutex_);
    rejected = std::move(handle_);
  }
  if (rejected) rejected->Cancel();
  return false;
}

bool CHidLink::ProbeDevice() {
  Report request{};
  request[0] = kAppTarget;
  request[1] = 0xA3;
  request[2] = 0x00;
  Report reply{};
  const bool wasProbing = probing_.exchange(true);
  const int r = Request(request, reply, 400);
  probing_ = wasProbing;
  return r == kOk && reply[2] == 0x80;
}

void CHidLink::DropDevice() {
  Drop(nullptr);
}

void CHidLink::Drop(const HidHandle* only) {
  std::shared_ptr<HidHandle> dropped;
  {
    std::lock_guard lock(deviceMutex_);
    if (only != nullptr && handle_.get() != only) return;  // already replaced
    dropped = std::move(handle_);
    if (dropped) ++counters_.drops;
  }
  if (dropped) dropped->Cancel();
  {
    std::lock_guard lock(slotMutex_);
    ++wakeCount_;
  }
  receive_.notify_all();
  deviceChanged_.notify_all();
}

void CHidLink::ReaderLoop() {
  std::shared_ptr<HidHandle> gone;  // a handle whose device vanished: never read again
  for (;;) {
    std::shared_ptr<HidHandle> handle;
    {
      std::unique_lock lock(deviceMutex_);
      deviceChanged_.wait(
          lock, [&] { return stopping_ || (handle_ && handle_ != gone && !otherToolRunning_); });
      if (stopping_) return;
      handle = handle_;
    }
    // Where the handle can wait without reading, the report is taken and routed in one step
    // under pullMutex_, so a requester that drains the handle sees it either routed or still
    // waiting, never in between.
    std::optional<ReadResult> result = handle->WaitForReport();
    if (result == ReadResult::kReport) {
      result = TakeWaiting(*handle);
      if (!result) continue;  // a requester took it first
    } else if (!result) {
      Report report{};
      result = handle->Read(report);
      if (result == ReadResult::kReport && !otherToolRunning_) Route(report, ArmedGeneration());
    }
    switch (*result) {
      case ReadResult::kReport:
        break;
      case ReadResult::kCancelled:
        break;
      case ReadResult::kGone: {
        gone = handle;
        // The frame left the bus: drop the handle at once, so that a waiting request wakes
        // now rather than at its time-out and the next one searches for the frame again.
        Drop(handle.get());
        break;
      }
    }
  }
}

void CHidLink::WatchLoop() {
  const bool self = IsSibling(*options_.ownProgramName);
  std::unique_lock lock(watchMutex_);
  while (!stopping_) {
    watchWake_.wait_for(lock, options_.watchInterval, [&] { return stopping_.load(); });
    if (stopping_ || self) continue;
    lock.unlock();
    const bool running = SiblingRunning();
    lock.lock();
    if (otherToolRunning_.exchange(running) && !running) {
      std::lock_guard device(deviceMutex_);
      deviceChanged_.notify_all();
    }
  }
}

void CHidLink::Shutdown() {
  std::call_once(shutdownOnce_, [this] {
    {
      std::lock_guard lock(watchMutex_);
      stopping_ = true;
    }
    watchWake_.notify_all();
    DropDevice();
    {
      std::lock_guard lock(deviceMutex_);
      deviceChanged_.notify_all();
    }
    if (reader_.joinable()) reader_.join();
    if (watcher_.joinable()) watcher_.join();
  });
}

bool CHidLink::IsOpen() const {
  std::lock_guard lock(deviceMutex_);
  return handle_ != nullptr;
}

LinkIdentity CHidLink::Identity() const {
  std::lock_guard lock(deviceMutex_);
  return identity_;
}

std::string CHidLink::LastOpenProblem() const {
  std::lock_guard lock(deviceMutex_);
  return openProblem_;
}

LinkCounters CHidLink::Counters() const {
  std::lock_guard lock(deviceMutex_);
  return counters_;
}

std::shared_ptr<HidHandle> CHidLink::CurrentHandle() const {
  std::lock_guard lock(deviceMutex_);
  return handle_;
}

void CHidLink::SetHotkeyEventHandler(HotkeyEventHandler handler) {
  SetSlot(hotkeyEvent_, std::move(handler));
}
void CHidLink::SetHotkeyPositionHandler(HotkeyPositionHandler handler) {
  SetSlot(hotkeyPosition_, std::move(handler));
}
void CHidLink::SetPenBoxHandler(PenBoxHandler handler) {
  SetSlot(penBox_, std::move(handler));
}
void CHidLink::SetSignalStatusHandler(SignalStatusHandler handler) {
  SetSlot(signalStatus_, std::move(handler));
}
void CHidLink::SetRawReportHandler(RawReportHandler handler) {
  SetSlot(rawReport_, std::move(handler));
}

}  // namespace ostrel
