/*
 * Plays a frame's captured traffic back as a HID transport. ReplayTransport owns a ReplayPlayer
 * that it shares with every handle it opens; each open adds a Channel whose inbox the player fills
 * with the frame's reports. The player keeps a time-ordered queue of the events up to the next
 * captured request, and its own thread delivers them as they fall due. Each write by the tool must
 * match one of the next unmatched captured requests; a match delivers what came before it at once
 * and schedules what follows from now. A write that matches none stops the replay, and bus changes
 * and the mismatch reach callbacks outside the player's lock.
 */
#include "capture/replay_transport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "capture/capture_reader.h"
#include "transport/report_inbox.h"

namespace ostrel::capture {

namespace {

using Clock = std::chrono::steady_clock;

// What one open handle shares with the player.
struct Channel {
  std::size_t device = 0;
  ReportInbox inbox;
};

// What is said outside the player's lock: bus changes and a mismatch.
struct Notices {
  // Each pair is whether the device arrived or left, with its path, in the order it happened.
  std::vector<std::pair<bool, std::string>> bus;
  std::string mismatch;
  bool Empty() const { return bus.empty() && mismatch.empty(); }
};

}  // namespace

// Plays the capture: shared by the transport and its handles, which may outlive it.
class ReplayPlayer {
 public:
  // Only events of kind kWrite count as requests; matched_ keeps one flag per request.
  ReplayPlayer(FrameTraffic traffic, ReplayOptions options, std::string name)
      : traffic_(std::move(traffic)), options_(std::move(options)), name_(std::move(name)) {
    for (std::size_t i = 0; i < traffic_.events.size(); ++i) {
      if (traffic_.events[i].kind == ReplayEventKind::kWrite) writes_.push_back(i);
    }
    matched_.assign(writes_.size(), false);
    // The frame is on the bus from the start; what it does before the first request is played
    // from the tool's first open.
    std::size_t first = 0;
    Notices ignored;
    // A leading arrive is delivered at once so the frame enumerates before any open; the events
    // after it, up to the first request, are queued from now.
    if (!traffic_.events.empty() && traffic_.events[0].kind == ReplayEventKind::kArrive) {
      DeliverLocked(0, ignored);
      first = 1;
    }
    if (first < traffic_.events.size()) {
      ScheduleLocked(first, traffic_.events[first].timeUs, Clock::now());
    }
    thread_ = std::thread([this] { Loop(); });
  }

  // stop_ is set under the lock because Loop checks it with the lock held, so the notify cannot
  // fall between its check and its wait.
  ~ReplayPlayer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  std::vector<HidDeviceEntry> Enumerate() {
    std::lock_guard lock(mutex_);
    if (!present_) return {};
    return EntriesOf(traffic_.devices[current_]);
  }

  // Only the path of the device now on the bus is accepted; pendingOpen_ lets a queued open event
  // pass, and expired channels are pruned so the list does not grow with each open.
  std::shared_ptr<Channel> Attach(const std::string& path) {
    std::shared_ptr<Channel> channel;
    {
      std::lock_guard lock(mutex_);
      if (!present_ || traffic_.devices[current_].path != path) return nullptr;
      channel = std::make_shared<Channel>();
      channel->device = current_;
      std::erase_if(channels_, [](const std::weak_ptr<Channel>& w) { return w.expired(); });
      channels_.push_back(channel);
      pendingOpen_ = true;
    }
    // Notified after the lock is released so the thread can move past an open it was held at.
    wake_.notify_all();
    return channel;
  }

  bool Write(Channel& channel, const Report& report) {
    Notices notices;
    bool ok = true;
    {
      std::lock_guard lock(mutex_);
      ok = WriteLocked(channel, report, notices);
    }
    wake_.notify_all();
    // Callbacks run after mutex_ is released, so they may call Progress or Problem.
    Tell(notices);
    return ok;
  }

  // Lets a polling reader deliver due events itself instead of waiting for the thread.
  void DeliverDue() {
    Notices notices;
    {
      std::lock_guard lock(mutex_);
      bool blocked = false;
      RunDueLocked(Clock::now(), notices, blocked);
    }
    Tell(notices);
  }

  ReplayProgress Progress() const {
    std::lock_guard lock(mutex_);
    ReplayProgress p;
    p.file = options_.file;
    p.packet = lastPacket_;
    p.totalPackets = traffic_.totalPackets;
    p.requests = writes_.size();
    p.requestsMatched =
        static_cast<std::size_t>(std::count(matched_.begin(), matched_.end(), true));
    p.present = present_;
    p.cutOff = !traffic_.cutOff.empty();
    p.message = message_;
    // Finished needs both an empty queue and every request matched; an empty queue with requests
    // left means waiting for the tool, as does a queue held at an open.
    if (mismatch_) {
      p.state = ReplayState::kMismatch;
    } else if (queue_.empty() && nextWrite_ == writes_.size()) {
      p.state = ReplayState::kFinished;
    } else if (queue_.empty() || waitingOpen_) {
      p.state = ReplayState::kWaiting;
    } else {
      p.state = ReplayState::kPlaying;
    }
    return p;
  }

  std::string Unfinished() const {
    std::lock_guard lock(mutex_);
    if (mismatch_ || nextWrite_ == writes_.size()) return {};
    const std::size_t made =
        static_cast<std::size_t>(std::count(matched_.begin(), matched_.end(), true));
    const ReplayEvent& next = traffic_.events[writes_[nextWrite_]];
    return "replay " + name_ + ": the tool made " + std::to_string(made) + " of the capture's " +
           std::to_string(writes_.size()) + " requests; the next is packet " +
           std::to_string(next.packet) + " (" + ReportStart(next.data, 8) + ")";
  }

  std::string Problem() const {
    std::lock_guard lock(mutex_);
    if (mismatch_) return message_;
    if (!present_) {
      return "replay " + name_ + ": the frame is off the bus after packet " +
             std::to_string(lastPacket_);
    }
    return {};
  }

  void SetMismatchCallback(std::function<void(const std::string&)> callback) {
    std::lock_guard lock(callbackMutex_);
    onMismatch_ = std::move(callback);
  }
  void SetBusCallback(std::function<void(bool, const std::string&)> callback) {
    std::lock_guard lock(callbackMutex_);
    onBus_ = std::move(callback);
  }

  const std::string& Name() const { return name_; }
  const std::string& CutOff() const { return traffic_.cutOff; }

 private:
  struct Due {
    Clock::time_point at;
    std::size_t event;
    bool operator<(const Due& o) const { return at != o.at ? at < o.at : event < o.event; }
  };

  // What the frame sent from event `first` up to the next request it was asked, at its
  // captured distance from the time `base` of the capture, from `anchor` on.
  void ScheduleLocked(std::size_t first, std::int64_t base, Clock::time_point anchor) {
    // E.g. with base at a request at 1,000,000 µs and the next reports at 1,020,000 and 1,050,000,
    // they fall due 20 and 50 ms after anchor; an event earlier than base gets no delay.
    const auto& events = traffic_.events;
    for (std::size_t i = first; i < events.size() && events[i].kind != ReplayEventKind::kWrite;
         ++i) {
      const auto delay =
          std::chrono::microseconds(std::max<std::int64_t>(0, events[i].timeUs - base));
      const Due due{anchor + delay, i};
      // Mostly later than all that waits: an hour of reports must not cost an insert each.
      if (queue_.empty() || !(due < queue_.back())) {
        queue_.push_back(due);
      } else {
        // upper_bound puts the new entry after any equal one, and Due's ordering breaks ties by
        // event index, so the queue stays in capture order.
        queue_.insert(std::upper_bound(queue_.begin(), queue_.end(), due), due);
      }
    }
  }

  bool WriteLocked(Channel& channel, const Report& report, Notices& notices) {
    if (mismatch_) return true;  // a frame that stopped answering still takes reports
    // A write fails when the frame has left the bus or when it comes through a channel of an
    // earlier plug-in.
    if (!present_ || channel.device != current_ || channel.inbox.Gone()) return false;
    // The next requests not yet made, as far as the tool may change their order.
    std::vector<std::size_t> candidates;
    // Counts only unmatched requests from nextWrite_: with window 2, request 3 next, 4 matched and
    // 5 not, the candidates are 3 and 5.
    for (std::size_t k = nextWrite_; k < writes_.size() && candidates.size() < options_.window;
         ++k) {
      if (!matched_[k]) candidates.push_back(k);
    }
    std::optional<std::size_t> hit;
    for (std::size_t k : candidates) {
      // The earliest candidate that matches is taken.
      if (!FirstDifference(traffic_.events[writes_[k]].data, report, options_.ignore)) {
        hit = k;
        break;
      }
    }
    if (!hit) {
      // With no candidates, the tool wrote after the capture's last request.
      StopAnswering(candidates.empty() ? std::nullopt : std::optional(candidates.front()), report,
                    notices);
      // The write itself still succeeds; the frame just sends nothing more.
      return true;
    }
    const std::size_t k = *hit;
    const std::size_t w = writes_[k];
    // What the frame sent before this request in the capture goes out now, in its order.
    std::vector<Due> earlier;
    for (const Due& d : queue_) {
      if (d.event < w) earlier.push_back(d);
    }
    std::erase_if(queue_, [w](const Due& d) { return d.event < w; });
    for (const Due& d : earlier) DeliverLocked(d.event, notices);
    matched_[k] = true;
    while (nextWrite_ < writes_.size() && matched_[nextWrite_]) ++nextWrite_;
    lastPacket_ = std::max(lastPacket_, traffic_.events[w].packet);
    pendingOpen_ = false;
    waitingOpen_ = false;
    // What follows the request keeps its captured distance from the request, counted from the
    // tool's write.
    ScheduleLocked(w + 1, traffic_.events[w].timeUs, Clock::now());
    // The tool gets the outcome the capture recorded for this write.
    return traffic_.events[w].writeOk;
  }

  void StopAnswering(std::optional<std::size_t> expected, const Report& written, Notices& notices) {
    mismatch_ = true;
    queue_.clear();
    waitingOpen_ = false;
    if (!expected) {
      message_ = "replay " + name_ + ": the tool wrote " + ReportStart(written, 8) +
                 " after the capture's last request; the replayed frame answers no more";
    } else {
      const ReplayEvent& e = traffic_.events[writes_[*expected]];
      // The expected request is a candidate that did not match, so it differs somewhere outside
      // the rules and the optional holds a value.
      const std::size_t at = *FirstDifference(e.data, written, options_.ignore);
      char values[64];
      std::snprintf(values, sizeof values, "the tool wrote 0x%02X, the capture has 0x%02X",
                    written[at], e.data[at]);
      // At least 8 bytes are shown, and always through the differing byte: a difference at byte 20
      // shows 21 bytes.
      const std::size_t shown = std::max<std::size_t>(at + 1, 8);
      message_ = "replay " + name_ + ": request " + std::to_string(*expected + 1) +
                 " differs from packet " + std::to_string(e.packet) + " at byte " +
                 std::to_string(at) + ": " + values + " (wrote " + ReportStart(written, shown) +
                 ", captured " + ReportStart(e.data, shown) +
                 "); the replayed frame answers no more";
      lastPacket_ = std::max(lastPacket_, e.packet);
    }
    notices.mismatch = message_;
  }

  void RunDueLocked(Clock::time_point now, Notices& notices, bool& blocked) {
    while (!queue_.empty() && queue_.front().at <= now) {
      const Due front = queue_.front();
      if (traffic_.events[front.event].kind == ReplayEventKind::kOpen) {
        // The tool opened the frame here: what follows runs from when it opens it now.
        if (!pendingOpen_) {
          // Delivery halts at an open until the tool opens the frame; blocked makes Loop wait with
          // no deadline until Attach or a write wakes it.
          waitingOpen_ = true;
          blocked = true;
          return;
        }
        pendingOpen_ = false;
        waitingOpen_ = false;
        // Every queued time moves by how late the open came, keeping the gaps that follow the open
        // in the capture.
        const auto late = now - front.at;
        for (Due& d : queue_) d.at += late;
      }
      queue_.pop_front();
      DeliverLocked(front.event, notices);
    }
  }

  void DeliverLocked(std::size_t index, Notices& notices) {
    const ReplayEvent& e = traffic_.events[index];
    lastPacket_ = std::max(lastPacket_, e.packet);
    switch (e.kind) {
      case ReplayEventKind::kReport:
        for (const auto& weak : channels_) {
          // Reports reach only the channels opened on the current device.
          if (auto c = weak.lock(); c && c->device == current_) c->inbox.Push(e.data);
        }
        return;
      case ReplayEventKind::kArrive:
        // An arrive of another device while one is present first makes the old one leave, as when
        // a device is plugged in again.
        if (present_ && e.device != current_) Leave(notices);
        current_ = e.device;
        present_ = true;
        notices.bus.emplace_back(true, traffic_.devices[current_].path);
        return;
      case ReplayEventKind::kUnplug:
        if (present_) Leave(notices);
        return;
      case ReplayEventKind::kOpen:
      // Opens are handled in RunDueLocked and writes come from the tool, so these change nothing
      // here.
      case ReplayEventKind::kClose:
      case ReplayEventKind::kWrite:
        return;
    }
  }

  // Marks every open inbox gone, so reads report the device leaving, and forgets the channels, so
  // a new open is needed after the next arrive.
  void Leave(Notices& notices) {
    present_ = false;
    for (const auto& weak : channels_) {
      if (auto c = weak.lock()) c->inbox.MarkGone(false);
    }
    channels_.clear();
    notices.bus.emplace_back(false, traffic_.devices[current_].path);
  }

  // Bus changes go first, in order, then the mismatch; callbackMutex_ keeps this apart from
  // setting the callbacks.
  void Tell(const Notices& notices) {
    if (notices.Empty()) return;
    std::lock_guard lock(callbackMutex_);
    for (const auto& [arrived, path] : notices.bus) {
      if (onBus_) onBus_(arrived, path);
    }
    if (!notices.mismatch.empty() && onMismatch_) onMismatch_(notices.mismatch);
  }

  void Loop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      Notices notices;
      bool blocked = false;
      RunDueLocked(Clock::now(), notices, blocked);
      // The lock is released while callbacks run; the loop then runs due events again, since the
      // state may have changed meanwhile.
      if (!notices.Empty()) {
        lock.unlock();
        Tell(notices);
        lock.lock();
        continue;
      }
      if (queue_.empty() || blocked) {
        wake_.wait(lock);
      } else {
        // A copy: while we wait, a reader may deliver the front and free it.
        const Clock::time_point at = queue_.front().at;
        // An early or spurious wakeup just goes round the loop again.
        wake_.wait_until(lock, at);
      }
    }
  }

  const FrameTraffic traffic_;
  const ReplayOptions options_;
  const std::string name_;
  std::vector<std::size_t> writes_;  // the event of each request, in the capture's order

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // One flag per entry of writes_.
  std::vector<bool> matched_;
  std::size_t nextWrite_ = 0;  // the first request not yet made
  std::deque<Due> queue_;      // what the frame sends next, in time order
  bool present_ = false;
  std::size_t current_ = 0;  // the device on the bus
  // Weak, so a handle the tool closes frees its channel.
  std::vector<std::weak_ptr<Channel>> channels_;
  bool pendingOpen_ = false;  // the tool opened the frame and no request came since
  bool waitingOpen_ = false;  // the capture goes on only once the tool opens the frame
  bool mismatch_ = false;
  std::string message_;
  // The highest capture packet played or compared, shown in progress and messages.
  std::uint64_t lastPacket_ = 0;
  bool stop_ = false;

  // Guards only the callbacks, so they run without mutex_ held.
  std::mutex callbackMutex_;
  std::function<void(const std::string&)> onMismatch_;
  std::function<void(bool, const std::string&)> onBus_;

  std::thread thread_;
};

namespace {

class ReplayHandle : public HidHandle {
 public:
  ReplayHandle(std::shared_ptr<ReplayPlayer> player, std::shared_ptr<Channel> channel)
      : player_(std::move(player)), channel_(std::move(channel)) {}

  // The timeout goes unused: the player answers a write at once.
  bool Write(const Report& report, std::chrono::milliseconds) override {
    return player_->Write(*channel_, report);
  }
  ReadResult Read(Report& out) override { return channel_->inbox.Read(out); }
  std::optional<ReadResult> TryRead(Report& out) override {
    // Has the player deliver what is due first, so a polling reader sees reports without waiting
    // on the thread.
    player_->DeliverDue();
    return channel_->inbox.TryRead(out);
  }
  std::optional<ReadResult> WaitForReport() override { return channel_->inbox.Wait(); }
  void BeginPolling() override { channel_->inbox.BeginPolling(); }
  void EndPolling() override { channel_->inbox.EndPolling(); }
  void Cancel() override { channel_->inbox.Cancel(); }

 private:
  std::shared_ptr<ReplayPlayer> player_;
  std::shared_ptr<Channel> channel_;
};

}  // namespace

// Null when reading the file or finding the frame's traffic fails, with the error from that step.
std::shared_ptr<ReplayTransport> ReplayTransport::Load(const ReplayOptions& options,
                                                       std::string* error) {
  CaptureContents contents;
  if (!ReadCaptureFile(options.file, contents, error)) return nullptr;
  FrameTraffic traffic;
  if (!ExtractFrameTraffic(contents, options.device, options.file, traffic, error)) {
    return nullptr;
  }
  // The file's name serves as the replay's name in messages and in Describe.
  return std::make_shared<ReplayTransport>(std::move(traffic), options, options.file);
}

ReplayTransport::ReplayTransport(FrameTraffic traffic, ReplayOptions options, std::string name)
    : player_(std::make_shared<ReplayPlayer>(std::move(traffic), std::move(options),
                                             std::move(name))) {}

ReplayTransport::~ReplayTransport() = default;

std::vector<HidDeviceEntry> ReplayTransport::Enumerate() {
  return player_->Enumerate();
}

OpenResult ReplayTransport::Open(const std::string& path) {
  auto channel = player_->Attach(path);
  if (!channel) return {nullptr, OpenError::kNotFound, "no replayed frame at " + path};
  return {std::make_unique<ReplayHandle>(player_, std::move(channel)), OpenError::kNone, {}};
}

std::string ReplayTransport::Describe() const {
  return "replay:" + player_->Name();
}

std::string ReplayTransport::Problem() const {
  return player_->Problem();
}

ReplayProgress ReplayTransport::Progress() const {
  return player_->Progress();
}

std::string ReplayTransport::CutOff() const {
  return player_->CutOff();
}

std::string ReplayTransport::Unfinished() const {
  return player_->Unfinished();
}

void ReplayTransport::SetMismatchCallback(std::function<void(const std::string&)> callback) {
  player_->SetMismatchCallback(std::move(callback));
}

void ReplayTransport::SetBusCallback(std::function<void(bool, const std::string&)> callback) {
  player_->SetBusCallback(std::move(callback));
}

}  // namespace ostrel::capture
