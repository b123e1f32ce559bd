// A link over a scripted transport with one frame on it, for byte-exact tests.
#pragma once

#include <memory>

#include "link/hid_link.h"
#include "link/touch_device.h"
#include "transport/scripted_transport.h"

namespace ostrel::testing {

inline HidDeviceEntry FrameEntry(std::string path = "/dev/hidraw7", std::uint16_t vendor = 0x1101,
                                 std::uint16_t product = 0x0001, std::uint16_t release = 0x4401) {
  HidDeviceEntry e;
  e.path = std::move(path);
  e.vendorId = vendor;
  e.productId = product;
  e.releaseNumber = release;
  e.usagePage = 0xFF00;
  e.usage = 0x01;
  return e;
}

// Options for a link in a test: no lock file, no process watch.
inline LinkOptions TestLinkOptions(std::shared_ptr<HidTransport> transport) {
  LinkOptions o;
  o.transport = std::move(transport);
  o.lockFile = std::nullopt;
  o.watchProcesses = false;
  return o;
}

struct LinkFixture {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;

  explicit LinkFixture(bool withFrame = true) {
    if (withFrame) transport->AddDevice(FrameEntry());
    link = std::make_unique<CHidLink>(TestLinkOptions(transport));
    device = std::make_unique<CTouchDevice>(*link);
  }
  // Answers every request with the given function's reply (or nothing when it returns
  // nullopt-like empty vector).
  void Respond(ScriptedTransport::Responder responder) {
    transport->SetResponder(std::move(responder));
  }
};

// A reply that completes `request`: same target and group, status sub-command + 0x80.
inline Report DoneReply(const Report& request) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = static_cast<std::uint8_t>(request[2] + 0x80);
  return r;
}

}  // namespace ostrel::testing
