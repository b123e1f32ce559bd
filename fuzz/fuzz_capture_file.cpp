// Capture files of any content, as a replay reads them: a file that is refused says why in one
// line; one that reads gives a frame's traffic whose every event belongs to one of its devices,
// in the file's order, or a one-line reason why it holds none.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "capture/capture_reader.h"
#include "capture/frame_traffic.h"

namespace {

void Check(bool ok, const std::string& error) {
  if (!ok && (error.empty() || error.find('\n') != std::string::npos)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::capture;
  CaptureContents contents;
  std::string error;
  const bool read = ReadCaptureBytes(std::span(data, size), "fuzz.pcap", contents, &error);
  Check(read, error);
  if (!read) return 0;
  if (contents.packets.size() > contents.total) std::abort();
  std::optional<DeviceAddress> named;
  for (int pass = 0; pass < 2; ++pass) {
    FrameTraffic traffic;
    const bool found = ExtractFrameTraffic(contents, named, "fuzz.pcap", traffic, &error);
    Check(found, error);
    if (found) {
      std::uint64_t last = 0;
      std::size_t writes = 0;
      for (const ReplayEvent& e : traffic.events) {
        if (e.device >= traffic.devices.size() || e.packet < last || e.packet > contents.total) {
          std::abort();
        }
        last = e.packet;
        writes += e.kind == ReplayEventKind::kWrite ? 1 : 0;
      }
      if (writes != traffic.writes || traffic.devices.size() != traffic.addresses.size()) {
        std::abort();
      }
    }
    // Again with the first packet's device named, as ?device=BUS.DEV does.
    if (contents.packets.empty()) break;
    const UsbmonHeader& h = contents.packets.front().header;
    named = DeviceAddress{h.bus, h.device};
  }
  return 0;
}
