// A HidTransport over an in-process VirtualFrame. As on USB HID, every open handle reads every
// report the frame sends, and handles of a plug-in that left the bus stay gone.
#pragma once

#include <memory>

#include "transport/hid_transport.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::vf {

class VirtualTransport : public HidTransport {
 public:
  explicit VirtualTransport(std::shared_ptr<VirtualFrame> frame);
  ~VirtualTransport() override;

  std::vector<HidDeviceEntry> Enumerate() override;
  OpenResult Open(const std::string& path) override;
  std::string Describe() const override;

  VirtualFrame& Frame() { return *frame_; }

 private:
  class Hub;
  std::shared_ptr<VirtualFrame> frame_;
  std::shared_ptr<Hub> hub_;
};

}  // namespace ostrel::vf
