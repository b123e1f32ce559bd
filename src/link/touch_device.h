// CTouchDevice: the process-wide facade pages use. It holds the single link and the cached
// DeviceInfo of the last complete query.
#pragma once

#include <memory>
#include <mutex>

#include "link/device_info.h"
#include "link/hid_link.h"

namespace ostrel {

class CTouchDevice {
 public:
  explicit CTouchDevice(CHidLink& link) : link_(link) {}

  CHidLink& Link() { return link_; }
  int Request(const Report& request, Report& reply, std::uint32_t timeoutMs) {
    return link_.Request(request, reply, timeoutMs);
  }

  DeviceInfo Info() const;
  void SetInfo(const DeviceInfo& info);

 private:
  CHidLink& link_;
  mutable std::mutex infoMutex_;
  DeviceInfo info_;
};

// Options for the process-wide link; only effective before the first GetHidLink or
// GetTouchDevice call. Returns false when the link already exists.
bool ConfigureProcessLink(LinkOptions options);

// The process-wide link and device, created on first use (default: hidapi transport).
CHidLink& GetHidLink();
CTouchDevice* GetTouchDevice();

}  // namespace ostrel
