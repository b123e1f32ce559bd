#include "transport/scripted_transport.h"

#include <algorithm>

namespace ostrel {

Report MakeReport(std::initializer_list<std::uint8_t> bytes) {
  Report r{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
  return r;
}

// The state one open handle shares with the transport.
struct ScriptedTransport::Channel {
  std::string path;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Report> inbox;
  bool cancelled = false;
  bool gone = false;

  void Push(const Report& r) {
    {
      std::lock_guard lock(mutex);
      if (gone || cancelled) return;
      inbox.push_back(r);
    }
    ready.notify_all();
  }
};

class ScriptedTransport::Handle : public HidHandle {
 public:
  Handle(ScriptedTransport& owner, std::shared_ptr<Channel> channel)
      : owner_(owner), channel_(std::move(channel)) {}

  bool Write(const Report& report, std::chrono::milliseconds) override {
    {
      std::lock_guard lock(channel_->mutex);
      if (channel_->gone) return false;
    }
    return owner_.HandleWrite(*channel_, report);
  }

  ReadResult Read(Report& out) override {
    std::unique_lock lock(channel_->mutex);
    channel_->ready.wait(
        lock, [&] { return channel_->cancelled || channel_->gone || !channel_->inbox.empty(); });
    if (channel_->cancelled) return ReadResult::kCancelled;
    if (!channel_->inbox.empty()) {
      out = channel_->inbox.front();
      channel_->inbox.pop_front();
      return ReadResult::kReport;
    }
    return ReadResult::kGone;
  }

  void Cancel() override {
    {
      std::lock_guard lock(channel_->mutex);
      channel_->cancelled = true;
    }
    channel_->ready.notify_all();
  }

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
    if (writesFail_) return false;
    written_.push_back(report);
    responder = responder_;
  }
  if (!responder) return true;
  // Every open handle of the device hears the reply, as with HID.
  for (const Report& reply : responder(report)) {
    std::vector<std::shared_ptr<Channel>> targets;
    {
      std::lock_guard lock(mutex_);
      for (auto& weak : channels_) {
        if (auto c = weak.lock(); c && c->path == channel.path) targets.push_back(c);
      }
    }
    for (auto& c : targets) c->Push(reply);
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
  for (auto& c : targets) c->Push(report);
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
  for (auto& c : targets) {
    {
      std::lock_guard lock(c->mutex);
      c->gone = true;
      c->inbox.clear();
    }
    c->ready.notify_all();
  }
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
  if (auto it = openErrors_.find(path); it != openErrors_.end() && it->second != OpenError::kNone) {
    return {nullptr, it->second, "scripted open failure"};
  }
  bool present = std::any_of(devices_.begin(), devices_.end(),
                             [&](const HidDeviceEntry& e) { return e.path == path; });
  if (!present) return {nullptr, OpenError::kNotFound, "no such device"};
  auto channel = std::make_shared<Channel>();
  channel->path = path;
  std::erase_if(channels_, [](const std::weak_ptr<Channel>& w) { return w.expired(); });
  channels_.push_back(channel);
  ++opens_;
  return {std::make_unique<Handle>(*this, channel), OpenError::kNone, {}};
}

}  // namespace ostrel
