/*
 * Keeps one link and one device per process in a function-local static, built on first use under
 * its mutex. Options stored by ConfigureProcessLink are used up when the link is built. Info and
 * SetInfo copy the cached DeviceInfo under its own mutex, so a reader always gets a whole copy.
 */
#include "link/touch_device.h"

#include "transport/hidapi_transport.h"

namespace ostrel {

DeviceInfo CTouchDevice::Info() const {
  std::lock_guard lock(infoMutex_);
  return info_;
}

void CTouchDevice::SetInfo(const DeviceInfo& info) {
  std::lock_guard lock(infoMutex_);
  info_ = info;
}

namespace {

struct ProcessLink {
  std::mutex mutex;
  std::optional<LinkOptions> options;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
};

ProcessLink& Process() {
  static ProcessLink process;
  return process;
}

}  // namespace

bool ConfigureProcessLink(LinkOptions options) {
  ProcessLink& p = Process();
  std::lock_guard lock(p.mutex);
  if (p.link) return false;
  p.options = std::move(options);
  return true;
}

CHidLink& GetHidLink() {
  ProcessLink& p = Process();
  std::lock_guard lock(p.mutex);
  if (!p.link) {
    // The stored options are moved out, which is done only once because the link is built only
    // once.
    LinkOptions options = p.options ? std::move(*p.options) : LinkOptions{};
    if (!options.transport) options.transport = MakeHidapiTransport();
    p.link = std::make_unique<CHidLink>(std::move(options));
  }
  return *p.link;
}

CTouchDevice* GetTouchDevice() {
  // Called before p.mutex is locked, because GetHidLink locks that same non-recursive mutex.
  CHidLink& link = GetHidLink();
  ProcessLink& p = Process();
  std::lock_guard lock(p.mutex);
  if (!p.device) p.device = std::make_unique<CTouchDevice>(link);
  return p.device.get();
}

}  // namespace ostrel
