#include "virtualframe/virtual_transport.h"

#include <mutex>
#include <string>
#include <vector>

#include "transport/report_inbox.h"

namespace ostrel::vf {

namespace {

// What one open handle shares with the hub.
struct Channel {
  std::uint64_t plugId = 0;
  ReportInbox inbox;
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
      if (auto c = weak.lock()) c->inbox.Push(report);
    }
  }

  void OnBusChange(bool present, const HidDeviceEntry&) override {
    if (present) return;
    std::lock_guard lock(mutex_);
    for (auto& weak : channels_) {
      if (auto c = weak.lock()) c->inbox.MarkGone(false);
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
    if (channel_->inbox.Gone()) return false;
    return frame_.HandleRequest(report, channel_->plugId);
  }

  // Reports that came before the frame left are still read, then the handle is gone.
  ReadResult Read(Report& out) override { return channel_->inbox.Read(out); }
  void BeginPolling() override { channel_->inbox.BeginPolling(); }
  void EndPolling() override { channel_->inbox.EndPolling(); }
  std::optional<ReadResult> TryRead(Report& out) override {
    frame_.DeliverDue();
    return channel_->inbox.TryRead(out);
  }
  std::optional<ReadResult> WaitForReport() override { return channel_->inbox.Wait(); }

  void Cancel() override { channel_->inbox.Cancel(); }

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
