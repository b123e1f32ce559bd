// VirtualFrameControl: the hands on the built-in frame that a person has on a real one: pull
// it out, plug it back, restart it into its boot loader, or swap it for a frame of another
// profile. The link keeps one transport across swaps, and every bus change is reported as the
// hotplug monitor reports a real one.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "transport/hid_transport.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel {

class VirtualFrameControl {
 public:
  // Called with kHotplugArrival or kHotplugRemoval and the frame's path, on the thread that
  // caused the change or on the frame's own thread; it must not call back into the frame.
  using BusCallback = std::function<void(int event, const std::string& path)>;

  // `options` are those of the frames that later profile switches put on the bus.
  explicit VirtualFrameControl(std::shared_ptr<vf::VirtualFrame> frame,
                               vf::FrameOptions options = {});
  ~VirtualFrameControl();
  VirtualFrameControl(const VirtualFrameControl&) = delete;
  VirtualFrameControl& operator=(const VirtualFrameControl&) = delete;

  // The transport to give the link; it always reaches the current frame.
  std::shared_ptr<HidTransport> Transport() const;
  std::shared_ptr<vf::VirtualFrame> Frame() const;

  void SetBusCallback(BusCallback callback);

  // Called with every beat of the current frame's touch output, and with nullopt when that
  // frame leaves the bus; on the frame's own thread or the caller's, with the frame's delivery
  // held, so it must not call back into the frame. Setting another callback (or none) waits
  // for a call in progress, so the old one is never called after.
  using TouchCallback = std::function<void(const std::optional<vf::TouchOutput>& output)>;
  void SetTouchCallback(TouchCallback callback);

  void Unplug();
  void Replug();
  // False when the application is not running (off the bus, or in its boot loader).
  bool Restart();
  // Unplugs the current frame and plugs in a new one with the named built-in profile. False,
  // with *error set and the current frame left alone, for an unknown name.
  bool SwitchProfile(const std::string& name, std::string* error);

 private:
  class Listener;
  class SwitchingTransport;

  const vf::FrameOptions options_;
  std::shared_ptr<SwitchingTransport> transport_;
  std::unique_ptr<Listener> listener_;
  mutable std::mutex mutex_;
  std::shared_ptr<vf::VirtualFrame> frame_;
};

}  // namespace ostrel
