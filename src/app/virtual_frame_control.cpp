/*
 * Keeps one transport and one listener for callers while the built-in frame underneath can be
 * swapped for another. The listener passes a frame's bus changes to the bus callback and its touch
 * output to the touch callback, each guarded by its own mutex. A frame leaving the bus also gives
 * the touch callback nullopt. The switching transport holds the current frame's transport behind a
 * mutex. SwitchProfile changes that transport and `frame_` in a fixed order, so the new frame's
 * arrival is reported like any other.
 */
#include "app/virtual_frame_control.h"

#include <utility>
#include <vector>

#include "platform/hotplug_monitor.h"
#include "virtualframe/virtual_profile.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel {

class VirtualFrameControl::Listener : public vf::FrameListener {
 public:
  // Unlike SetTouch, this does not wait for a call already running: OnBusChange copies the
  // callback out and calls it after releasing `mutex_`.
  void Set(BusCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
  }
  // Waits for a call in progress: once it returns, the old callback is not called again.
  void SetTouch(TouchCallback callback) {
    std::lock_guard lock(touchMutex_);
    touch_ = std::move(callback);
  }
  // Reports are dropped; only bus changes and touch output reach the callbacks.
  void OnReport(const Report&) override {}
  void OnBusChange(bool present, const HidDeviceEntry& entry) override {
    // On a removal the touch side hears nullopt first, so a held pointer is let go before the
    // removal is reported on the bus callback.
    if (!present) Touch(std::nullopt);
    BusCallback callback;
    {
      std::lock_guard lock(mutex_);
      callback = callback_;
    }
    if (callback) callback(present ? kHotplugArrival : kHotplugRemoval, entry.path);
  }
  void OnTouchOutput(const vf::TouchOutput& output) override { Touch(output); }

 private:
  // The callback runs with `touchMutex_` held, which is what makes SetTouch block until a call in
  // progress has returned.
  void Touch(const std::optional<vf::TouchOutput>& output) {
    std::lock_guard lock(touchMutex_);
    if (touch_) touch_(output);
  }

  std::mutex mutex_;
  BusCallback callback_;
  std::mutex touchMutex_;  // held while the touch callback runs
  TouchCallback touch_;
};

// Hands every call to the transport of the current frame; handles opened before a swap stay
// with the old frame, which is off the bus by then.
class VirtualFrameControl::SwitchingTransport : public HidTransport {
 public:
  explicit SwitchingTransport(std::shared_ptr<vf::VirtualFrame> frame)
      : current_(std::make_shared<vf::VirtualTransport>(std::move(frame))) {}

  void Use(std::shared_ptr<vf::VirtualFrame> frame) {
    auto next = std::make_shared<vf::VirtualTransport>(std::move(frame));
    std::lock_guard lock(mutex_);
    current_ = std::move(next);
  }
  std::vector<HidDeviceEntry> Enumerate() override { return Current()->Enumerate(); }
  OpenResult Open(const std::string& path) override { return Current()->Open(path); }
  std::string Describe() const override { return Current()->Describe(); }

 private:
  // The shared_ptr is copied under the lock, so a call keeps the transport it started with even if
  // Use swaps in another meanwhile.
  std::shared_ptr<vf::VirtualTransport> Current() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  mutable std::mutex mutex_;
  std::shared_ptr<vf::VirtualTransport> current_;
};

// `transport_` is built from `frame` before `frame_` moves it out; this works because members are
// initialised in declaration order and `frame_` is declared last.
VirtualFrameControl::VirtualFrameControl(std::shared_ptr<vf::VirtualFrame> frame,
                                         vf::FrameOptions options)
    : options_(std::move(options)),
      transport_(std::make_shared<SwitchingTransport>(frame)),
      listener_(std::make_unique<Listener>()),
      frame_(std::move(frame)) {
  frame_->AddListener(listener_.get());
}

VirtualFrameControl::~VirtualFrameControl() {
  // The listener comes off whichever frame is current now, the one SwitchProfile last attached it
  // to.
  Frame()->RemoveListener(listener_.get());
}

std::shared_ptr<HidTransport> VirtualFrameControl::Transport() const {
  return transport_;
}

std::shared_ptr<vf::VirtualFrame> VirtualFrameControl::Frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

void VirtualFrameControl::SetBusCallback(BusCallback callback) {
  listener_->Set(std::move(callback));
}

void VirtualFrameControl::SetTouchCallback(TouchCallback callback) {
  listener_->SetTouch(std::move(callback));
}

void VirtualFrameControl::Unplug() {
  Frame()->Unplug();
}
void VirtualFrameControl::Replug() {
  Frame()->Replug();
}
bool VirtualFrameControl::Restart() {
  return Frame()->Restart();
}

bool VirtualFrameControl::SwitchProfile(const std::string& name, std::string* error) {
  vf::FrameProfile profile;
  if (!vf::BuiltInProfile(name, profile)) {
    if (error != nullptr) *error = "unknown virtual frame profile \"" + name + "\"";
    return false;
  }
  std::shared_ptr<vf::VirtualFrame> old = Frame();
  // The old frame is unplugged while still listened to, so its removal (touch nullopt, then the
  // removal event) reaches the callbacks before the listener is detached.
  old->Unplug();
  old->RemoveListener(listener_.get());

  // Off the bus until it is listened to, so that its arrival is heard like any other.
  vf::FrameOptions options = options_;
  options.startPresent = false;
  // The new frame takes the options given at construction, not the old frame's own.
  auto next = std::make_shared<vf::VirtualFrame>(std::move(profile), options);
  next->AddListener(listener_.get());
  // The transport and `frame_` point at the new frame before Replug, so anything that hears the
  // arrival and enumerates or opens reaches it.
  transport_->Use(next);
  {
    std::lock_guard lock(mutex_);
    frame_ = next;
  }
  next->Replug();
  return true;
}

}  // namespace ostrel
