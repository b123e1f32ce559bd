#include "virtualframe/virtual_transport.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel::vf {

namespace {

// Reports an unread handle keeps before it drops new ones, as a HID driver's input queue.
constexpr std::size_t kInboxLimit = 256;

// What one open handle shares with the hub.
struct Channel {
  std::uint64_t plugId = 0;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Report> inbox;
  bool cancelled = false;
  bool gone = false;

  void Push(const Report& r) {
    {
      std::lock_guard lock(mutex);
      if (gone || cancelled || inbox.size() >= kInboxLimit) return;
      inbox.push_back(r);
    }
    ready.notify_one();
  }
  void MarkGone() {
    {
      std::lock_guard lock(mutex);
      gone = true;
    }
    ready.notify_all();
  }
};

}  // namespace

// Listens to the frame on behalf of every handle. Shared by the transport and its handles, so a
// handle may outlive the transport.
class VirtualTransport::Hub : public FrameListener {
 public:
  explicit Hub(std::shared_ptr<VirtualFrame> frame) : frame_(std::move(frame)) {
    frame_->AddListener(this);
  }
  ~Hub() override { frame_->RemoveListener(this); }

  VirtualFrame& Frame() { return *frame_; }

  // A channel on the present plug-in with this path, or null.
  std::shared_ptr<Channel> Attach(const std::string& path) {
    std::lock_guard lock(mutex_);
    BusState bus = frame_->Bus();
    if (!bus.present || bus.entry.path != path) return nullptr;
    auto channel = std::make_shared<Channel>();
    channel->plugId = bus.plugId;
    std::erase_if(channels_, [](const std::weak_ptr<Channel>& w) { return w.expired(); });
    channels_.push_back(channel);
    return channel;
  }

  void OnReport(const Report& report) override {
    std::lock_guard lock(mutex_);
    for (auto& weak : channels_) {
      if (auto c = weak.lock()) c->Push(report);
    }
  }

  void OnBusChange(bool present, const HidDeviceEntry&) override {
    if (present) return;
    std::lock_guard lock(mutex_);
    for (auto& weak : channels_) {
      if (auto c = weak.lock()) c->MarkGone();
    }
    channels_.clear();
  }

 private:
  std::shared_ptr<VirtualFrame> frame_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<Channel>> channels_;
};

namespace {

class VirtualHandle : public HidHandle {
 public:
  VirtualHandle(std::shared_ptr<void> hub, VirtualFrame& frame, std::shared_ptr<Channel> channel)
      : hub_(std::move(hub)), frame_(frame), channel_(std::move(channel)) {}

  bool Write(const Report& report, std::chrono::milliseconds) override {
    {
      std::lock_guard lock(channel_->mutex);
      if (channel_->gone) return false;
    }
    return frame_.HandleRequest(report, channel_->plugId);
  }

  // Reports that came before the frame left are still read, then the handle is gone.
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
  std::shared_ptr<void> hub_;  // keeps the frame and its listener alive
  VirtualFrame& frame_;
  std::shared_ptr<Channel> channel_;
};

}  // namespace

VirtualTransport::VirtualTransport(std::shared_ptr<VirtualFrame> frame)
    : frame_(std::move(frame)), hub_(std::make_shared<Hub>(frame_)) {}

VirtualTransport::~VirtualTransport() = default;

std::vector<HidDeviceEntry> VirtualTransport::Enumerate() {
  BusState bus = frame_->Bus();
  if (!bus.present) return {};
  return {bus.entry};
}

OpenResult VirtualTransport::Open(const std::string& path) {
  auto channel = hub_->Attach(path);
  if (!channel) return {nullptr, OpenError::kNotFound, "no virtual frame at " + path};
  return {std::make_unique<VirtualHandle>(hub_, hub_->Frame(), std::move(channel)),
          OpenError::kNone,
          {}};
}

std::string VirtualTransport::Describe() const {
  const std::string& name = frame_->ProfileName();
  return name.empty() ? "virtual" : "virtual:" + name;
}

}  // namespace ostrel::vf
