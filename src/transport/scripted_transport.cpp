/*
 * Simulates HID devices for tests. Each Open makes a channel with its own ReportInbox, and the
 * transport keeps only weak pointers to channels, so a channel ends with its handle. A write is
 * recorded and passed to the responder, whose replies reach every open handle of the writer's
 * path. Inject reaches all open handles, and Unplug ends those of one path.
 */
#include "transport/scripted_transport.h"

#include <algorithm>
#include <utility>

#include "transport/report_inbox.h"

namespace ostrel {

// Bytes past the 64th are dropped, and fewer bytes leave the rest zero, so {1, 2} gives 1, 2
// followed by 62 zeros.
Report MakeReport(std::initializer_list<std::uint8_t> bytes) {
  Report r{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
  return r;
}

// The state one open handle shares with the transport.
struct ScriptedTransport::Channel {
  std::string path;
  ReportInbox inbox;
};

class ScriptedTransport::Handle : public HidHandle {
 public:
  Handle(ScriptedTransport& owner, std::shared_ptr<Channel> channel)
      : owner_(owner), channel_(std::move(channel)) {}

  bool Write(const Report& report, std::chrono::milliseconds) override {
    // This is checked before HandleWrite, so after Unplug a write fails and is not recorded, even
    // while SetWritesFail is off.
    if (channel_->inbox.Gone()) return false;
    return owner_.HandleWrite(*channel_, report);
  }
  ReadResult Read(Report& out) override { return channel_->inbox.Read(out); }
  std::optional<ReadResult> TryRead(Report& out) override { return channel_->inbox.TryRead(out); }
  std::optional<ReadResult> WaitForReport() override { return channel_->inbox.Wait(); }
  void BeginPolling() override { channel_->inbox.BeginPolling(); }
  void EndPolling() override { channel_->inbox.EndPolling(); }
  void Cancel() override { channel_->inbox.Cancel(); }

 private:
  ScriptedTransport& owner_;
  std::shared_ptr<Channel> channel_;
};

void ScriptedTransport::AddDevice(const HidDeviceEntry& entry) {
  std::lock_guard lock(mutex_);
  devices_.push_back(entry);
}

void ScriptedTransport::RemoveDevice(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::erase_if(devices_, [&](const HidDeviceEntry& e) { return e.path == path; });
}

void ScriptedTransport::SetOpenError(const std::string& path, OpenError error) {
  std::lock_guard lock(mutex_);
  openErrors_[path] = error;
}

void ScriptedTransport::SetResponder(Responder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void ScriptedTransport::SetWritesFail(bool fail) {
  std::lock_guard lock(mutex_);
  writesFail_ = fail;
}

bool ScriptedTransport::HandleWrite(Channel& channel, const Report& report) {
  Responder responder;
  {
    std::lock_guard lock(mutex_);
    // A failing write returns before it is recorded, so Written holds only writes that succeeded.
    if (writesFail_) return false;
    written_.push_back(report);
    // The responder is copied and then called after the lock is released, so it may call Inject or
    // other members that take the same lock.
    responder = responder_;
  }
  // Holds end on this write, before any reply is pushed. HeldChannels empties the list, so one
  // HoldReadsUntilNextWrite lasts for exactly one write.
  for (auto& weak : HeldChannels()) {
    if (auto c = weak.lock()) c->inbox.Hold(false);
  }
  if (!responder) return true;
  // Every open handle of the device hears the reply, as with HID.
  for (const Report& reply : responder(report)) {
    std::vector<std::shared_ptr<Channel>> targets;
    {
      std::lock_guard lock(mutex_);
      // Unlike Inject, only handles on the writer's path hear the replies, and the pushes happen
      // after the lock is released.
      for (auto& weak : channels_) {
        if (auto c = weak.lock(); c && c->path == channel.path) targets.push_back(c);
      }
    }
    for (auto& c : targets) c->inbox.Push(reply);
  }
  return true;
}

void ScriptedTransport::Inject(const Report& report) {
  std::vector<std::shared_ptr<Channel>> targets;
  {
    std::lock_guard lock(mutex_);
    for (auto& weak : channels_) {
      if (auto c = weak.lock()) targets.push_back(c);
    }
  }
  for (auto& c : targets) c->inbox.Push(report);
}

void ScriptedTransport::HoldReadsUntilNextWrite() {
  std::lock_guard lock(mutex_);
  for (auto& weak : channels_) {
    if (auto c = weak.lock()) {
      c->inbox.Hold(true);
      held_.push_back(c);
    }
  }
}

std::vector<std::weak_ptr<ScriptedTransport::Channel>> ScriptedTransport::HeldChannels() {
  std::lock_guard lock(mutex_);
  return std::exchange(held_, {});
}

void ScriptedTransport::Unplug(const std::string& path) {
  std::vector<std::shared_ptr<Channel>> targets;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const HidDeviceEntry& e) { return e.path == path; });
    for (auto& weak : channels_) {
      if (auto c = weak.lock(); c && c->path == path) targets.push_back(c);
    }
  }
  // Queued reports are dropped, so a Read returns kGone at once instead of first draining them.
  for (auto& c : targets) c->inbox.MarkGone(true);
}

std::vector<Report> ScriptedTransport::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void ScriptedTransport::ClearWritten() {
  std::lock_guard lock(mutex_);
  written_.clear();
}

int ScriptedTransport::OpenCount() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

std::vector<HidDeviceEntry> ScriptedTransport::Enumerate() {
  std::lock_guard lock(mutex_);
  return devices_;
}

OpenResult ScriptedTransport::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  // This is checked before presence, so a scripted error is returned even for a path that is not
  // listed. An entry set to kNone is ignored.
  if (auto it = openErrors_.find(path); it != openErrors_.end() && it->second != OpenError::kNone) {
    return {nullptr, it->second, "scripted open failure"};
  }
  bool present = std::any_of(devices_.begin(), devices_.end(),
                             [&](const HidDeviceEntry& e) { return e.path == path; });
  if (!present) return {nullptr, OpenError::kNotFound, "no such device"};
  auto channel = std::make_shared<Channel>();
  channel->path = path;
  // Expired channels are pruned here, so channels_ grows only with handles still open.
  std::erase_if(channels_, [](const std::weak_ptr<Channel>& w) { return w.expired(); });
  channels_.push_back(channel);
  ++opens_;
  // The handle keeps a reference to this transport for its writes, so the transport must outlive
  // it.
  return {std::make_unique<Handle>(*this, channel), OpenError::kNone, {}};
}

}  // namespace ostrel
