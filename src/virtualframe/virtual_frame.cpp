/*
 * Simulates a touch frame on a bus, as its application or its boot loader: it answers host
 * requests, sends unasked reports and runs a touch clock. mutex_ guards the frame's state and is
 * never held while a listener is called. deliveryMutex_ guards listeners_ and is taken first by
 * the paths that deliver, so deliveries never interleave. Timed steps such as restarts and board
 * swaps are queued on the scheduler with the bootSeq_ current when they were set, so any later bus
 * change turns them into no-ops. Each touch beat turns fingers into hotkey, touch and raw-scan
 * reports.
 */
#include "virtualframe/virtual_frame.h"

#include <algorithm>

#include "virtualframe/replies.h"

namespace ostrel::vf {

namespace {

constexpr std::uint16_t kLoaderVendor = 0x1101;
constexpr std::uint16_t kLoaderProduct = 0xFFFF;
constexpr std::uint16_t kUsagePage = 0xFF00;
constexpr std::uint16_t kUsage = 1;
// Caps requestKinds_ at this many entries; requestCount_ keeps counting past it.
constexpr std::size_t kKeptRequestKinds = 4096;

// Loader requests: FB A0 02 carries an image block, and FB A0 01 (below) its header.
bool IsBlockRequest(const Report& q) {
  return q[0] == 0xFB && q[1] == 0xA0 && q[2] == 0x02;
}

bool IsHeaderRequest(const Report& q) {
  return q[0] == 0xFB && q[1] == 0xA0 && q[2] == 0x01;
}

}  // namespace

// rng_ starts from seed 1 until SetFaultPlan reseeds it. touchEpoch_ is time zero of the real-time
// touch clock.
VirtualFrame::VirtualFrame(FrameProfile profile, FrameOptions options)
    : profileName_(profile.name),
      options_(std::move(options)),
      initial_(profile),
      timings_(options_.timings),
      app_(profile),
      loader_(profile.loaderRelease, profile.loaderVersion),
      stuck_(profile.stuckInLoader),
      rng_(1),
      touchEpoch_(Scheduler::Clock::now()),
      scheduler_(options_.manualClock) {
  // The profile's lamp faults for the current board number are applied before the frame first
  // appears.
  if (const BoardFault* f = BoardFaultLocked()) {
    for (const LampFault& l : f->lamps) AddLampFault(app_.running, l, nullptr);
  }
  // Arrive calls listeners, so it runs under the delivery lock like every other bus change. A
  // profile stuck in its loader first appears as the loader.
  if (options_.startPresent) {
    std::lock_guard delivery(deliveryMutex_);
    Arrive(stuck_ ? FrameMode::kBootLoader : FrameMode::kApplication);
  }
}

VirtualFrame::~VirtualFrame() {
  // Stopping the scheduler first keeps queued steps and beats from running against a frame being
  // destroyed.
  scheduler_.Stop();
}

HidDeviceEntry VirtualFrame::EntryLocked() const {
  HidDeviceEntry e;
  e.usagePage = kUsagePage;
  e.usage = kUsage;
  e.interfaceNumber = 0;
  // As the loader, the entry uses the loader's fixed vendor and product ids and the loader
  // release; otherwise it uses the running application's ids and release.
  if (mode_ == FrameMode::kBootLoader) {
    e.path = options_.loaderPath;
    e.vendorId = kLoaderVendor;
    e.productId = kLoaderProduct;
    e.releaseNumber = app_.running.loaderRelease;
  } else {
    e.path = options_.appPath;
    e.vendorId = app_.running.vendorId;
    e.productId = app_.running.productId;
    e.releaseNumber = app_.running.releaseNumber;
  }
  return e;
}

bool VirtualFrame::Present() const {
  std::lock_guard lock(mutex_);
  return present_;
}

HidDeviceEntry VirtualFrame::BusEntry() const {
  std::lock_guard lock(mutex_);
  return EntryLocked();
}

BusState VirtualFrame::Bus() const {
  std::lock_guard lock(mutex_);
  return {present_, EntryLocked(), plugId_};
}

FrameMode VirtualFrame::Mode() const {
  std::lock_guard lock(mutex_);
  return mode_;
}

FrameProfile VirtualFrame::Running() const {
  std::lock_guard lock(mutex_);
  return app_.running;
}

TransferReport VirtualFrame::LastTransfer() const {
  std::lock_guard lock(mutex_);
  return loader_.Last();
}

std::uint64_t VirtualFrame::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> VirtualFrame::RequestKinds() const {
  std::lock_guard lock(mutex_);
  return requestKinds_;
}

// A new plan numbers requests from 1 again, so its per-request sets count from the next request.
// It drops any held duplicate, and reseeding makes the random drops repeat for the same seed.
void VirtualFrame::SetFaultPlan(const FaultPlan& plan) {
  std::lock_guard lock(mutex_);
  plan_ = plan;
  lingering_.reset();
  requestCount_ = 0;
  requestKinds_.clear();
  rng_.seed(plan.seed);
}

void VirtualFrame::SetTimings(const FrameTimings& timings) {
  std::lock_guard lock(mutex_);
  timings_ = timings;
}

// listeners_ is guarded by deliveryMutex_, not mutex_, so the list cannot change while reports are
// going out.
void VirtualFrame::AddListener(FrameListener* listener) {
  std::lock_guard delivery(deliveryMutex_);
  listeners_.push_back(listener);
}

void VirtualFrame::RemoveListener(FrameListener* listener) {
  std::lock_guard delivery(deliveryMutex_);
  std::erase(listeners_, listener);
}

// Does nothing if the frame is already present. Each arrival bumps plugId_, so requests and late
// replies tied to an earlier plug-in are refused. An application arrival boots its state afresh
// and may start the countdown to the next board.
void VirtualFrame::Arrive(FrameMode mode) {
  HidDeviceEntry entry;
  {
    std::lock_guard lock(mutex_);
    if (present_) return;
    present_ = true;
    mode_ = mode;
    ++plugId_;
    if (mode == FrameMode::kApplication) app_.Boot();
    entry = EntryLocked();
  }
  for (FrameListener* l : listeners_) l->OnBusChange(true, entry);
  if (mode == FrameMode::kApplication) ScheduleNextBoard();
}

// Does nothing if the frame is absent. Leaving drops any held duplicate reply, and listeners are
// told which entry went away.
void VirtualFrame::Leave() {
  HidDeviceEntry entry;
  {
    std::lock_guard lock(mutex_);
    if (!present_) return;
    present_ = false;
    lingering_.reset();
    // A loader that loses power mid-transfer loses the image with it.
    if (mode_ == FrameMode::kBootLoader) loader_.Abort("frame left the bus during the transfer");
    entry = EntryLocked();
  }
  for (FrameListener* l : listeners_) l->OnBusChange(false, entry);
}

void VirtualFrame::Deliver(const Report& report) {
  for (FrameListener* l : listeners_) l->OnReport(report);
}

// Bumping bootSeq_ before leaving makes every restart or swap step still queued do nothing.
void VirtualFrame::Unplug() {
  std::lock_guard delivery(deliveryMutex_);
  {
    std::lock_guard lock(mutex_);
    ++bootSeq_;
  }
  Leave();
}

// Comes back as the loader if the application has been erased, else as the application.
void VirtualFrame::Replug() {
  std::lock_guard delivery(deliveryMutex_);
  bool stuck;
  {
    std::lock_guard lock(mutex_);
    if (present_) return;
    ++bootSeq_;
    stuck = stuck_;
  }
  Arrive(stuck ? FrameMode::kBootLoader : FrameMode::kApplication);
}

// Swaps the board at once: the fresh board always comes up in its loader.
void VirtualFrame::NextBoard() {
  std::lock_guard delivery(deliveryMutex_);
  {
    std::lock_guard lock(mutex_);
    ++bootSeq_;
  }
  Leave();
  {
    std::lock_guard lock(mutex_);
    FreshBoardLocked();
  }
  Arrive(FrameMode::kBootLoader);
}

std::uint64_t VirtualFrame::BoardNumber() const {
  std::lock_guard lock(mutex_);
  return boardNumber_;
}

// The next board starts from the profile as first given, with no application (stuck_ true) and no
// good image yet. Its own lamp faults are chosen by the new boardNumber_.
void VirtualFrame::FreshBoardLocked() {
  app_ = AppState(initial_);
  loader_ = LoaderEmulation(initial_.loaderRelease, initial_.loaderVersion);
  stuck_ = true;
  boardUpdated_ = false;
  ++boardNumber_;
  if (const BoardFault* f = BoardFaultLocked()) {
    for (const LampFault& l : f->lamps) AddLampFault(app_.running, l, nullptr);
  }
}

// Returns the first entry whose board number matches, or null when none does.
const BoardFault* VirtualFrame::BoardFaultLocked() const {
  for (const BoardFault& f : initial_.boardFaults) {
    if (f.board == boardNumber_) return &f;
  }
  return nullptr;
}

void VirtualFrame::ScheduleNextBoard() {
  std::chrono::milliseconds after;
  {
    std::lock_guard lock(mutex_);
    // A swap happens only after a good image on this board, and only when the profile sets a
    // delay.
    if (!boardUpdated_ || initial_.nextBoardAfterMs == 0) return;
    after = std::chrono::milliseconds(initial_.nextBoardAfterMs);
  }
  ScheduleSwap(after);
}

// Two steps under the current boot sequence: after `after` the board leaves the bus, then after
// loaderAppear a fresh board arrives in its loader. The timings are copied now, so a later
// SetTimings does not change a swap already set.
void VirtualFrame::ScheduleSwap(std::chrono::milliseconds after) {
  std::uint64_t seq;
  FrameTimings t;
  {
    std::lock_guard lock(mutex_);
    seq = bootSeq_;
    t = timings_;
  }
  // Any bus change in between (unplug, restart, a new image) cancels the swap; the board
  // starts its run again when its application is next on the bus.
  ScheduleStep(scheduler_.Now() + after, seq, [this, seq, t] {
    Leave();
    ScheduleStep(scheduler_.Now() + t.loaderAppear, seq, [this] {
      {
        std::lock_guard lock(mutex_);
        FreshBoardLocked();
      }
      Arrive(FrameMode::kBootLoader);
    });
  });
}

// Only a present application can restart; otherwise returns false and schedules nothing.
bool VirtualFrame::Restart() {
  std::lock_guard delivery(deliveryMutex_);
  {
    std::lock_guard lock(mutex_);
    if (!present_ || mode_ != FrameMode::kApplication) return false;
  }
  StartRestart(scheduler_.Now());
  return true;
}

// Each step takes the delivery lock and runs only if bootSeq_ still equals seq. A bus change
// between scheduling and running drops the step and every step it would have chained.
void VirtualFrame::ScheduleStep(Scheduler::Clock::time_point due, std::uint64_t seq,
                                std::function<void()> step) {
  scheduler_.At(due, [this, seq, step = std::move(step)] {
    std::lock_guard delivery(deliveryMutex_);
    {
      std::lock_guard lock(mutex_);
      if (seq != bootSeq_) return;
    }
    step();
  });
}

// Bumping bootSeq_ cancels any sequence already in flight. The timings are read under the same
// lock.
std::pair<std::uint64_t, FrameTimings> VirtualFrame::NewBootSequence() {
  std::lock_guard lock(mutex_);
  return {++bootSeq_, timings_};
}

// Off the bus, on as the boot loader, and back to the application when no image came in the
// window.
void VirtualFrame::StartRestart(Scheduler::Clock::time_point replyTime) {
  // Example with the manual clock: reply at T, restartDrop 5 ms, loaderAppear 20, loaderWindow
  // 500, appAppear 20. The frame leaves at T+5, the loader arrives at T+25, leaves at T+525, and
  // the application arrives at T+545. A header the loader accepts bumps bootSeq_ and cancels the
  // return to the application.
  const auto sequence = NewBootSequence();
  const std::uint64_t seq = sequence.first;
  const FrameTimings t = sequence.second;
  ScheduleStep(replyTime + t.restartDrop, seq, [this, seq, t] {
    Leave();
    ScheduleStep(scheduler_.Now() + t.loaderAppear, seq, [this, seq, t] {
      Arrive(FrameMode::kBootLoader);
      ScheduleStep(scheduler_.Now() + t.loaderWindow, seq, [this, seq, t] {
        Leave();
        ScheduleStep(scheduler_.Now() + t.appAppear, seq,
                     [this] { Arrive(FrameMode::kApplication); });
      });
    });
  });
}

// After a good image the loader window is skipped: off the bus after restartDrop, back as the
// application after appAppear.
void VirtualFrame::StartNewImage(Scheduler::Clock::time_point replyTime) {
  const auto sequence = NewBootSequence();
  const std::uint64_t seq = sequence.first;
  const FrameTimings t = sequence.second;
  ScheduleStep(replyTime + t.restartDrop, seq, [this, seq, t] {
    Leave();
    ScheduleStep(scheduler_.Now() + t.appAppear, seq, [this] { Arrive(FrameMode::kApplication); });
  });
}

// Plug id 0 skips the check on which plug-in the request was meant for.
bool VirtualFrame::HandleRequest(const Report& request) {
  return HandleRequest(request, 0);
}

bool VirtualFrame::HandleRequest(const Report& request, std::uint64_t plugId) {
  std::lock_guard delivery(deliveryMutex_);

  std::vector<Report> replies;
  std::chrono::microseconds delay{0};
  bool unplug = false;
  std::optional<std::chrono::milliseconds> replugAfter;
  AppFollowUp appFollowUp = AppFollowUp::kNone;
  LoaderFollowUp loaderFollowUp = LoaderFollowUp::kNone;
  bool swapAfterFault = false;  // a board of the line failed: the worker takes it off
  bool neverBoots = false;
  std::chrono::milliseconds lineSwap{initial_.nextBoardAfterMs};
  std::uint64_t plug;
  {
    std::lock_guard lock(mutex_);
    // A request when the frame is absent, or one meant for an earlier plug-in, returns false and
    // is not counted.
    if (!present_ || (plugId != 0 && plugId != plugId_)) return false;
    plug = plugId_;
    // Requests are numbered from 1 after SetFaultPlan; the plan's per-request sets use this
    // number.
    const std::uint64_t n = ++requestCount_;
    if (requestKinds_.size() < kKeptRequestKinds)
      requestKinds_.emplace_back(request[1], request[2]);
    replugAfter = plan_.replugAfter;

    std::optional<Report> reply;
    // Precedence: a planned unplug, then a forced not-done reply, then the application's answer.
    // In the loader come a planned unplug at a block, then a board's pull at a block, then the
    // loader's own answer. Block unplugs are only checked in the loader.
    if (plan_.unplugAtRequest && *plan_.unplugAtRequest == n) {
      unplug = true;
    } else if (plan_.notDoneReplies.count(n) != 0) {
      reply = Reply(request, kStatusNotDone);
    } else if (mode_ == FrameMode::kApplication) {
      // Gives the application access to the frame's fingers for this answer.
      app_.fingers = &fingers_;
      AppAnswer a = AnswerAppCommand(app_, request);
      if (a.reply) ApplyScanBlockFaults(plan_, request, *a.reply);
      reply = a.reply;
      appFollowUp = a.followUp;
    } else if (IsBlockRequest(request) && plan_.unplugAtBlock &&
               loader_.NextBlock() == plan_.unplugAtBlock) {
      loader_.Abort("frame unplugged at block " + std::to_string(*plan_.unplugAtBlock));
      unplug = true;
    } else if (const BoardFault* f = BoardFaultLocked(); f && IsBlockRequest(request) &&
                                                         f->unplugAtBlock &&
                                                         loader_.NextBlock() == f->unplugAtBlock) {
      loader_.Abort("board pulled at block " + std::to_string(*f->unplugAtBlock));
      unplug = true;
      swapAfterFault = true;
    } else {
      LoaderAnswer a = loader_.Answer(request);
      reply = a.reply;
      loaderFollowUp = a.followUp;
      // A board that refuses images still answers the header, but with byte 5 cleared. It aborts
      // the transfer and is swapped off the line.
      if (f && f->refuseImage && IsHeaderRequest(request) && reply) {
        loader_.Abort("the board refuses every image");
        (*reply)[5] = 0;
        loaderFollowUp = LoaderFollowUp::kNone;
        swapAfterFault = true;
      }
      // neverBoots matters only once the whole image has been accepted.
      if (f && f->neverBoots && loaderFollowUp == LoaderFollowUp::kImageGood) neverBoots = true;
    }

    // stuck_ and boardUpdated_ decide how the next start comes up. Bumping bootSeq_ cancels a
    // pending return to the application, so a loader that has taken a header stays on the bus.
    switch (loaderFollowUp) {
      case LoaderFollowUp::kHeaderAccepted:
      case LoaderFollowUp::kImageFailed:
        // The old application is erased: from now on every start ends in the loader.
        stuck_ = true;
        boardUpdated_ = false;
        ++bootSeq_;
        break;
      case LoaderFollowUp::kImageGood:
        stuck_ = false;
        boardUpdated_ = true;
        // Takes the version and checksum from the accepted header, unless the board's fault forces
        // a boot version. releaseNumber packs the first two version bytes: version {2, 7} gives
        // 0x0207.
        if (auto v = VersionFromHeaderBlock(loader_.GoodHeader().block)) {
          app_.running.version = v->version;
          app_.running.checksum = v->checksum;
        }
        if (const BoardFault* f = BoardFaultLocked(); f && f->bootsVersion) {
          app_.running.version = *f->bootsVersion;
        }
        app_.running.releaseNumber =
            static_cast<std::uint16_t>(app_.running.version[0] << 8 | app_.running.version[1]);
        break;
      case LoaderFollowUp::kNone:
        break;
    }

    // From request silentFrom on, nothing is answered, though the request is still counted and its
    // follow-ups still run.
    if (plan_.silentFrom && n >= *plan_.silentFrom) reply.reset();
    // A foreign reply is a zone-read answer sent ahead of the real one. Its zone byte is n % 50,
    // so request 73 reads zone 23.
    if (reply && plan_.foreignReplies.count(n) != 0 && mode_ == FrameMode::kApplication) {
      Report zoneRead{};
      zoneRead[0] = kAppTarget;
      zoneRead[1] = 0xAB;
      zoneRead[2] = 0x01;
      zoneRead[5] = static_cast<std::uint8_t>(n % 50);
      if (std::optional<Report> foreign = AnswerAppCommand(app_, zoneRead).reply) {
        replies.push_back(*foreign);
      }
    }
    if (reply) {
      bool lost = plan_.dropReplies.count(n) > 0;
      if (plan_.dropProbability > 0.0) {
        // The random drop is ORed with the listed drops. Each answered request draws once, which
        // keeps the draws aligned with the seed.
        lost =
            std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < plan_.dropProbability || lost;
      }
      // Corruption flips every bit of byte 1: 0xA0 becomes 0x5F.
      if (plan_.corruptReplies.count(n)) (*reply)[1] ^= 0xFF;
      // A held duplicate from an earlier request goes out ahead of this reply, even when this
      // reply is lost.
      if (lingering_) {
        replies.push_back(*lingering_);
        lingering_.reset();
      }
      if (!lost) {
        replies.push_back(*reply);
        if (plan_.duplicateReplies.count(n)) {
          // A lingering duplicate waits and goes out with the next answered request instead of
          // right after this one.
          if (plan_.lingeringDuplicates) {
            lingering_ = *reply;
          } else {
            replies.push_back(*reply);
          }
        }
      }
      // Latency applies only when a reply was made. Requests listed as late add lateBy on top.
      delay = plan_.exchangeLatency;
      if (plan_.lateReplies.count(n)) delay += plan_.lateBy;
    }
  }

  // An unplug sends no reply. Bumping bootSeq_ cancels any pending steps. A board that was pulled
  // is swapped for a fresh one instead of being plugged back in.
  if (unplug) {
    {
      std::lock_guard lock(mutex_);
      ++bootSeq_;
    }
    Leave();
    if (swapAfterFault) {
      ScheduleSwap(lineSwap);
      return true;
    }
    if (replugAfter) {
      std::uint64_t seq;
      {
        std::lock_guard lock(mutex_);
        seq = bootSeq_;
      }
      // stuck_ is read when the step runs, so the frame comes back as whatever its state is by
      // then.
      ScheduleStep(scheduler_.Now() + *replugAfter, seq, [this] {
        bool stuck;
        {
          std::lock_guard lock(mutex_);
          stuck = stuck_;
        }
        Arrive(stuck ? FrameMode::kBootLoader : FrameMode::kApplication);
      });
    }
    return true;
  }

  const auto now = scheduler_.Now();
  const auto replyTime = now + delay;
  // The replies are copied into the task and go out together at the reply time.
  if (delay.count() > 0 && !replies.empty()) {
    // Late replies belong to this plug-in only; one that outlives it is lost with it.
    scheduler_.At(replyTime, [this, replies, plug] {
      std::lock_guard d(deliveryMutex_);
      {
        std::lock_guard lock(mutex_);
        if (!present_ || plugId_ != plug) return;
      }
      for (const Report& r : replies) Deliver(r);
    });
  }

  // Scheduled before the replies go out, so that whoever has the reply finds the steps that
  // follow already on the way; none can run before this call lets go of the delivery lock.
  if (appFollowUp == AppFollowUp::kRestart) StartRestart(replyTime);
  // A board that never boots leaves the bus as it restarts and is swapped after the line delay.
  // Any other good image brings the application back.
  if (loaderFollowUp == LoaderFollowUp::kImageGood) {
    if (neverBoots) {
      // The board goes dark as it restarts, and stays so until the worker takes it off.
      const auto sequence = NewBootSequence();
      ScheduleStep(replyTime + sequence.second.restartDrop, sequence.first, [this, lineSwap] {
        Leave();
        ScheduleSwap(lineSwap);
      });
    } else {
      StartNewImage(replyTime);
    }
  }
  // Only the refused-image case reaches here, since a board that was pulled returned above.
  if (swapAfterFault) ScheduleSwap(lineSwap);
  // Immediate replies go out after the follow-ups are queued. The delivery lock held here keeps
  // those steps from running first.
  if (delay.count() == 0) {
    for (const Report& r : replies) Deliver(r);
  }
  bool scanning;
  {
    std::lock_guard lock(mutex_);
    // Checked after the request, since the request itself may have switched the raw scan on.
    scanning = RawScanningLocked();
  }
  // The raw scan runs on the touch clock's beats.
  if (scanning) WakeTouchClock();
  return true;
}

// Unasked reports go out only from a present application; otherwise returns false and nothing is
// sent.
bool VirtualFrame::SendUnsolicited(const Report& report) {
  std::lock_guard delivery(deliveryMutex_);
  {
    std::lock_guard lock(mutex_);
    if (!present_ || mode_ != FrameMode::kApplication) return false;
  }
  Deliver(report);
  return true;
}

bool VirtualFrame::SendPenBox(const std::array<std::uint8_t, 6>& slots) {
  return SendUnsolicited(PenBoxReport(slots));
}

bool VirtualFrame::SendHotkeyEvent(std::uint8_t zone, std::uint16_t x, std::uint16_t y,
                                   const HotkeyKeys& keys) {
  return SendUnsolicited(HotkeyEventReport(zone, x, y, keys));
}

bool VirtualFrame::SendHotkeyPosition(std::uint8_t kind, std::uint16_t x, std::uint16_t y) {
  return SendUnsolicited(HotkeyPositionReport(kind, x, y));
}

bool VirtualFrame::SendVerdict(std::uint8_t code, std::uint8_t axis, std::uint8_t side,
                               std::uint16_t firstLamp, std::uint16_t lastLamp) {
  return SendUnsolicited(VerdictReport(code, axis, side, firstLamp, lastLamp));
}

// The stored pen box changes even when the frame cannot send it.
bool VirtualFrame::SetPenBox(const std::array<std::uint8_t, 6>& slots) {
  {
    std::lock_guard lock(mutex_);
    penBox_ = slots;
  }
  return SendPenBox(slots);
}

std::array<std::uint8_t, 6> VirtualFrame::PenBox() const {
  std::lock_guard lock(mutex_);
  return penBox_;
}

bool VirtualFrame::KillLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                             std::uint16_t lastLamp, std::string* error) {
  return WeakenLamps(axis, side, firstLamp, lastLamp, 0, error);
}

// Level 0 darkens the lamps fully, which is what KillLamps passes.
bool VirtualFrame::WeakenLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                               std::uint16_t lastLamp, std::uint8_t level, std::string* error) {
  std::lock_guard lock(mutex_);
  return AddLampFault(
      app_.running,
      {.axis = axis, .side = side, .firstLamp = firstLamp, .lastLamp = lastLamp, .level = level},
      error);
}

bool VirtualFrame::RestoreLamps(std::uint8_t axis, std::uint8_t side, std::uint16_t firstLamp,
                                std::uint16_t lastLamp, std::string* error) {
  std::lock_guard lock(mutex_);
  return RestoreLampRange(app_.running, axis, side, firstLamp, lastLamp, error);
}

// Clears every lamp fault, both axis blocks and the channel fault, but leaves the noise amplitude.
void VirtualFrame::RestoreAllLamps() {
  std::lock_guard lock(mutex_);
  LampConditions& c = app_.running.lamps;
  c.faults.clear();
  c.xBlocked = false;
  c.yBlocked = false;
  c.channelFault = 0;
}

// Axis 0 is X and 1 is Y; any other axis is refused.
bool VirtualFrame::SetAxisBlocked(std::uint8_t axis, bool blocked) {
  if (axis > 1) return false;
  std::lock_guard lock(mutex_);
  (axis == 0 ? app_.running.lamps.xBlocked : app_.running.lamps.yBlocked) = blocked;
  return true;
}

// Channels above 3 are refused.
bool VirtualFrame::SetChannelFault(std::uint8_t channel) {
  if (channel > 3) return false;
  std::lock_guard lock(mutex_);
  app_.running.lamps.channelFault = channel;
  return true;
}

void VirtualFrame::SetSignalNoise(std::uint8_t amplitude) {
  std::lock_guard lock(mutex_);
  app_.running.lamps.noise = amplitude;
}

LampConditions VirtualFrame::Lamps() const {
  std::lock_guard lock(mutex_);
  return app_.running.lamps;
}

SignalSettings VirtualFrame::HostSettings() const {
  std::lock_guard lock(mutex_);
  return app_.signals.settings;
}

FrameVerdict VirtualFrame::Verdict() const {
  std::lock_guard lock(mutex_);
  return CurrentVerdict(app_.running, app_.signals);
}

void VirtualFrame::OverrideVerdict(std::optional<FrameVerdict> verdict) {
  std::lock_guard lock(mutex_);
  app_.signals.verdictOverride = verdict;
}

bool VirtualFrame::SendCurrentVerdict() {
  const FrameVerdict v = Verdict();
  return SendUnsolicited(
      VerdictReport(static_cast<std::uint8_t>(v.code), v.axis, v.side, v.firstLamp, v.lastLamp));
}

// Bumping verdictSeq_ ends the chain of any earlier call. A period of 0 or less just stops
// sending.
void VirtualFrame::SendVerdictEvery(std::chrono::milliseconds period) {
  std::uint64_t seq;
  {
    std::lock_guard lock(mutex_);
    seq = ++verdictSeq_;
  }
  if (period.count() > 0) ScheduleVerdict(seq, period);
}

// Each beat reschedules itself with the same seq, so the chain runs until SendVerdictEvery is
// called again or the scheduler stops.
void VirtualFrame::ScheduleVerdict(std::uint64_t seq, std::chrono::milliseconds period) {
  scheduler_.After(period, [this, seq, period] {
    {
      std::lock_guard lock(mutex_);
      if (seq != verdictSeq_) return;
    }
    // Off the bus nothing goes out, but the beat goes on for when the frame is back.
    SendCurrentVerdict();
    ScheduleVerdict(seq, period);
  });
}

}  // namespace ostrel::vf

namespace ostrel::vf {

// Place gives nothing when the finger is not placed; only a placed finger starts the touch clock.
std::optional<int> VirtualFrame::PutFinger(GlassPoint centre, double diameterMm) {
  std::optional<int> id;
  {
    std::lock_guard lock(mutex_);
    id = fingers_.Place(centre, diameterMm);
  }
  if (id) WakeTouchClock();
  return id;
}

// No wake is needed here: a finger on the glass already keeps the clock from going idle.
bool VirtualFrame::MoveFinger(int id, GlassPoint centre) {
  std::lock_guard lock(mutex_);
  return fingers_.Move(id, centre);
}

bool VirtualFrame::LiftFinger(int id) {
  std::lock_guard lock(mutex_);
  return fingers_.Lift(id);
}

void VirtualFrame::LiftAllFingers() {
  std::lock_guard lock(mutex_);
  fingers_.LiftAll();
}

// Catching up first makes the script start at the current real-time beat, not at the stale time
// where the clock last stopped.
void VirtualFrame::PlayFingers(FingerScript script) {
  {
    std::lock_guard lock(mutex_);
    CatchUpTouchClockLocked();
    players_.emplace_back(std::move(script), touchTimeMs_);
  }
  WakeTouchClock();
}

std::vector<Finger> VirtualFrame::FingersDown() const {
  std::lock_guard lock(mutex_);
  return fingers_.Down();
}

double VirtualFrame::CoveredLength(GlassPoint a, GlassPoint b) const {
  const std::vector<Finger> down = FingersDown();
  return vf::CoveredLength(down, a, b);
}

FrameGeometry VirtualFrame::Geometry() const {
  std::lock_guard lock(mutex_);
  return FrameGeometry::Of(app_.running);
}

// Returns nullopt for a point outside the sensed area.
std::optional<ReportedPoint> VirtualFrame::ReportedAt(GlassPoint p) const {
  std::lock_guard lock(mutex_);
  const FrameGeometry g = FrameGeometry::Of(app_.running);
  if (!g.Senses(p)) return std::nullopt;
  return MapToReported(app_.calibration, g.ToRaw(p), app_.running.rotation, app_.running.reverse);
}

HotkeyTable VirtualFrame::Hotkeys(bool stored) const {
  std::lock_guard lock(mutex_);
  return stored ? app_.hotkeys.stored : app_.hotkeys.live;
}

std::optional<GlassPoint> VirtualFrame::HotkeyZonePoint(int zone) const {
  std::lock_guard lock(mutex_);
  return ZoneTouchPoint(app_.hotkeys.live, zone, FrameGeometry::Of(app_.running),
                        app_.running.releaseNumber);
}

bool VirtualFrame::FingersIdle() const {
  std::lock_guard lock(mutex_);
  return TouchIdleLocked();
}

std::int64_t VirtualFrame::TouchClockMs() const {
  std::lock_guard lock(mutex_);
  return touchTimeMs_;
}

bool VirtualFrame::TouchIdleLocked() const {
  // A touch the hotkeys still follow has its lift to come, as one the touch output showed.
  return fingers_.Empty() && players_.empty() && !touchOutput_.Reporting() &&
         !app_.hotkeys.Following() && !RawScanningLocked();
}

bool VirtualFrame::RawScanningLocked() const {
  return present_ && mode_ == FrameMode::kApplication && app_.rawScan.On();
}

// With the manual clock, span adds to touchPendingMs_ and each whole period runs one beat, keeping
// the rest. Example: period 10 and span 25 give two beats and keep 5; a further 5 gives a third
// beat.
bool VirtualFrame::AdvanceTouchClock(std::chrono::milliseconds span) {
  if (!options_.manualTouchClock || span.count() < 0) return false;
  std::lock_guard delivery(deliveryMutex_);
  const std::int64_t period = options_.touchPeriod.count();
  {
    std::lock_guard lock(mutex_);
    touchPendingMs_ += span.count();
  }
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (period <= 0 || touchPendingMs_ < period) return true;
      touchPendingMs_ -= period;
    }
    TouchBeat();
  }
}

// touchTimeMs_ stands still while the real-time clock is stopped. This moves it forward to the
// last whole period since touchEpoch_, never backwards: period 10 with 1234 ms elapsed gives 1230.
void VirtualFrame::CatchUpTouchClockLocked() {
  if (options_.manualTouchClock || touchTicking_) return;
  const std::int64_t period = options_.touchPeriod.count();
  if (period <= 0) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Scheduler::Clock::now() - touchEpoch_)
          .count();
  touchTimeMs_ = std::max(touchTimeMs_, elapsed / period * period);
}

// Starts the real-time beat chain unless it is already running; the first beat is due at once.
void VirtualFrame::WakeTouchClock() {
  Scheduler::Clock::time_point due;
  {
    std::lock_guard lock(mutex_);
    if (options_.manualTouchClock || touchTicking_ || options_.touchPeriod.count() <= 0) return;
    CatchUpTouchClockLocked();
    touchTicking_ = true;
    due = nextBeat_ = Scheduler::Clock::now();
  }
  scheduler_.At(due, [this] { RealTimeBeat(); });
}

// The chain ends on the first idle beat. Clearing touchTicking_ lets WakeTouchClock start it
// again.
void VirtualFrame::RealTimeBeat() {
  std::lock_guard delivery(deliveryMutex_);
  TouchBeat();
  Scheduler::Clock::time_point due;
  {
    std::lock_guard lock(mutex_);
    if (TouchIdleLocked()) {
      touchTicking_ = false;
      return;
    }
    // Beats keep to their own time: a late one is followed by the next at once, none skipped.
    nextBeat_ += options_.touchPeriod;
    due = nextBeat_;
  }
  scheduler_.At(due, [this] { RealTimeBeat(); });
}

void VirtualFrame::TouchBeat() {
  std::optional<TouchOutput> out;
  HotkeyBeat hotkeys;
  std::optional<ScannedFrame> scan;
  {
    std::lock_guard lock(mutex_);
    // Scripts move fingers at the beat's time before that time advances; finished scripts are
    // removed.
    for (ScriptPlayer& player : players_) player.Apply(fingers_, touchTimeMs_);
    std::erase_if(players_, [](const ScriptPlayer& p) { return p.Done(); });
    const FrameProfile& p = app_.running;
    const bool running = present_ && mode_ == FrameMode::kApplication;
    if (running) {
      const TouchSettings settings{p.touchMode, p.rotation, p.reverse, p.maxPoints};
      const FrameGeometry geometry = FrameGeometry::Of(p);
      // With touch disabled the frame reports no finger, so those it showed are lifted.
      std::vector<Finger> seen =
          app_.signals.settings.touchEnable != 0 ? fingers_.ForReport() : std::vector<Finger>{};
      // A finger that came down in a hotkey zone is the hotkey's; while the host places the
      // zones, every finger is a position report only.
      hotkeys = HotkeyTouchBeat(app_.hotkeys, seen, geometry, p.releaseNumber);
      if (app_.hotkeys.SilencesTouch()) seen.clear();
      std::erase_if(seen, [&](const Finger& f) {
        return std::find(hotkeys.heldBack.begin(), hotkeys.heldBack.end(), f.id) !=
               hotkeys.heldBack.end();
      });
      out = touchOutput_.Next(seen, geometry, app_.calibration, settings);
      // Tells the finger set which ids were shown and which were held back for lack of room.
      fingers_.Reported(touchOutput_.Shown(), touchOutput_.Deferred());
      // The scan sees every finger that is down, including those the touch output did not report.
      if (app_.rawScan.On()) scan = NextScannedFrame(app_.rawScan, p, fingers_.Down());
    } else {
      // Off the bus or in its loader the frame sees nothing; it starts afresh.
      touchOutput_.Reset();
      fingers_.Reported({}, {});
      app_.hotkeys.touches.clear();
    }
    // Touch time advances by one period on every beat, whether or not the application is running.
    touchTimeMs_ += options_.touchPeriod.count();
  }
  // Hotkey reports go out first, before any scan levels or touch reports.
  for (const Report& r : hotkeys.reports) Deliver(r);
  // A scanned frame carries the beat's touch reports between its levels and its outlines.
  if (scan) {
    for (const Report& r : scan->levels) Deliver(r);
  }
  if (out) {
    for (const Report& r : TouchReports(*out)) Deliver(r);
  }
  if (scan) {
    for (const Report& r : scan->outlines) Deliver(r);
    Deliver(scan->end);
  }
  // Listeners hear OnTouchOutput only on beats that produced contacts.
  if (!out) return;
  for (FrameListener* l : listeners_) l->OnTouchOutput(*out);
}

}  // namespace ostrel::vf
