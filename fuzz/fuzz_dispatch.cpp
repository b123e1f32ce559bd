// Input reports against the classification, the reply match and the link's dispatch.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/hid_link.h"
#include "link/report_match.h"
#include "transport/scripted_transport.h"

namespace {

// Built once on the first call and kept for the whole run, never deleted. It uses a scripted
// transport, no lock file and no process watching. Every event handler is a no-op, so dispatch can
// reach each handler without side effects.
ostrel::CHidLink& Link() {
  static ostrel::CHidLink* link = [] {
    ostrel::LinkOptions o;
    o.transport = std::make_shared<ostrel::ScriptedTransport>();
    o.lockFile = std::nullopt;
    o.watchProcesses = false;
    auto* l = new ostrel::CHidLink(std::move(o));
    l->SetPenBoxHandler([](int, int, int, int, int, int) {});
    l->SetHotkeyEventHandler([](int, int, std::uint32_t, const ostrel::KeyCombo&) {});
    l->SetHotkeyPositionHandler([](int, std::uint32_t) {});
    l->SetSignalStatusHandler([](int, int, int, int, int) {});
    l->SetRawReportHandler([](const ostrel::Report&) {});
    return l;
  }();
  return *link;
}

}  // namespace

// The first report-size bytes fill the request and the next report-size bytes the reply. A short
// input leaves the remainder of either report zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ostrel::Report request{}, reply{};
  std::memcpy(request.data(), data, std::min(size, request.size()));
  if (size > request.size()) {
    std::memcpy(reply.data(), data + request.size(), std::min(size - request.size(), reply.size()));
  }
  const bool matches = ostrel::ReplyMatches(request, reply);
  // A not-done status of the same group always completes a request.
  if (reply[1] == request[1] && reply[2] == 0x02 && !matches) std::abort();
  // Request bytes 0 and 1 form the 16-bit id, high byte first: 0x12, 0x34 give 0x1234.
  ostrel::DecodeHotkeyEvent(reply, static_cast<std::uint16_t>(request[0] << 8 | request[1]));
  ostrel::DecodeHotkeyPosition(reply, static_cast<std::uint16_t>(request[0] << 8 | request[1]));
  ostrel::DecodePenBox(reply);
  ostrel::DecodeSignalStatus(reply);
  Link().DispatchReport(reply);
  return 0;
}
