/*
 * Turns a parsed capture into the event list a replay plays for one frame. ExtractFrameTraffic
 * groups packets by bus and device address, skipping address 0, and Study makes one pass over each
 * device's packets to collect its descriptors, HID interface, strings, report collections and
 * whether it sends frame reports. Either the named address or every frame-like device is chosen,
 * and the chosen devices must follow one another in time rather than overlap. For each chosen
 * device, IdentityFrom builds the identity a replay enumerates, and AddEvents appends that
 * device's events to one shared list, each event naming its device by index.
 */
#include "capture/frame_traffic.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "transport/frame_selection.h"

namespace ostrel::capture {

namespace {

constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kSetReport = 0x09;
constexpr std::uint8_t kClassInterfaceOut = 0x21;
constexpr std::uint8_t kOutputReport = 0x02;

// Sets *error only when a place for it was given, so callers may pass null; always false, so
// `return Fail(...)` ends a check.
bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// A frame report must be exactly kReportSize bytes with the app or loader target first; a packet
// of another length with the same first byte does not count.
bool FrameReport(std::span<const std::uint8_t> data) {
  return data.size() == kReportSize && (data[0] == kAppTarget || data[0] == kLoaderTarget);
}

// Completion statuses read as the device leaving the bus; those in Killed instead read as the tool
// cancelling its read, which AddEvents turns into a close.
bool Unplug(std::int32_t status) {
  return status == kStatusShutdown || status == kStatusNoDevice || status == kStatusProtocol;
}
bool Killed(std::int32_t status) {
  return status == kStatusKilled || status == kStatusConnReset;
}

// A control submit carrying a class SET_REPORT to an interface, where the high byte of wValue, the
// report type, says output report.
bool OutputReportSetup(const UsbmonHeader& h) {
  if (h.transfer != TransferType::kControl || !h.HasSetup()) return false;
  const SetupPacket s = DecodeSetup(h.setup);
  return s.requestType == kClassInterfaceOut && s.request == kSetReport &&
         (s.value >> 8) == kOutputReport;
}

// What one address on one bus did, from one pass over the file.
struct DeviceSeen {
  DeviceAddress address;
  // Pointers into CaptureContents::packets in file order, valid only while that contents lives;
  // never empty, since an entry is made together with its first packet, which First and Last rely
  // on.
  std::vector<const UsbPacket*> packets;
  std::optional<DeviceDescriptorFields> descriptor;
  std::optional<int> interface;
  std::map<std::uint8_t, std::string> strings;
  std::vector<DeviceIdentity::Collection> collections;
  bool framelike = false;
  std::set<std::uint8_t> frameEndpoints;  // IN endpoints that carry 0xFD/0xFB reports
  bool firstBootLoader = false;           // its first frame report is the boot loader's
  bool sawFrameReport = false;

  // Reports alone make a device a frame even when its descriptor was never captured; without
  // reports, the descriptor's vendor id decides.
  bool Frame() const { return framelike || (descriptor && descriptor->vendorId == kFrameVendorId); }
  std::uint64_t First() const { return packets.front()->number; }
  std::uint64_t Last() const { return packets.back()->number; }
  std::string Summary() const {
    std::string s = address.Text();
    if (descriptor) {
      char ids[32];
      // E.g. bus 1, device 5 with vendor 0x1234 and product 0x0001 gives "1.5 (1234:0001)";
      // without a descriptor it is just "1.5".
      std::snprintf(ids, sizeof ids, " (%04x:%04x)", descriptor->vendorId, descriptor->productId);
      s += ids;
    }
    return s;
  }
};

// Requests are keyed by URB id because only the completion carries the descriptor, while its type
// and index are in the submit's wValue; only device-to-host GET_DESCRIPTOR submits are remembered.
void Study(DeviceSeen& d) {
  // Descriptors come back in the completion of the request that asked for them.
  std::map<std::uint64_t, SetupPacket> asked;
  for (const UsbPacket* p : d.packets) {
    const UsbmonHeader& h = p->header;
    if (h.transfer == TransferType::kControl) {
      if (h.event == UrbEvent::kSubmit && h.HasSetup()) {
        const SetupPacket s = DecodeSetup(h.setup);
        if (s.request == kGetDescriptor && (s.requestType & 0x80) != 0) asked[h.id] = s;
        if (OutputReportSetup(h) && FrameReport(p->data)) d.framelike = true;
        continue;
      }
      auto it = asked.find(h.id);
      // Completions with no remembered request, output reports among them, are passed over;
      // erasing the entry lets a reused id start afresh.
      if (h.event != UrbEvent::kComplete || it == asked.end()) continue;
      const SetupPacket s = it->second;
      asked.erase(it);
      // A failed or empty reply still uses up its request.
      if (h.status != kStatusOk || p->data.empty()) continue;
      const auto type = static_cast<std::uint8_t>(s.value >> 8);
      const auto index = static_cast<std::uint8_t>(s.value);
      if (type == kDescriptorDevice) {
        if (auto f = ParseDeviceDescriptor(p->data)) d.descriptor = f;
      } else if (type == kDescriptorConfiguration) {
        if (auto i = ParseHidInterface(p->data)) d.interface = i;
      } else if (type == kDescriptorString && index != 0) {
        if (auto t = ParseStringDescriptor(p->data)) d.strings[index] = *t;
      } else if (type == kDescriptorHidReport && d.collections.empty()) {
        d.collections = ParseReportCollections(p->data);
      }
      continue;
    }
    if (h.transfer != TransferType::kInterrupt || !FrameReport(p->data)) continue;
    d.framelike = true;
    // Set only by the first frame report, in either direction.
    if (!d.sawFrameReport) d.firstBootLoader = p->data[0] == kLoaderTarget;
    d.sawFrameReport = true;
    // Only IN endpoints are kept: AddEvents uses them to tell which IN completions are the frame's
    // reports.
    if (h.In()) d.frameEndpoints.insert(h.endpoint);
  }
}

// The serial string, when its descriptor was captured, becomes the path; otherwise the path is
// "usb:" plus the address, e.g. "usb:1.5".
DeviceIdentity IdentityFrom(const DeviceSeen& d) {
  DeviceIdentity id;
  if (d.descriptor) {
    id.vendorId = d.descriptor->vendorId;
    id.productId = d.descriptor->productId;
    id.releaseNumber = d.descriptor->releaseNumber;
    if (auto it = d.strings.find(d.descriptor->serialIndex); it != d.strings.end()) {
      id.path = it->second;
    }
  } else {
    // Captured after it arrived: it is taken for a frame of the usual vendor, in its boot
    // loader when that is what it first speaks.
    id.vendorId = kFrameVendorId;
    // Without a descriptor, the product id is 0 unless the first frame report was the loader's.
    id.productId = d.firstBootLoader ? kBootLoaderProductId : 0;
  }
  if (id.path.empty()) id.path = "usb:" + d.address.Text();
  // -1 when no configuration descriptor yielded a HID interface.
  id.interfaceNumber = d.interface.value_or(-1);
  id.collections = d.collections;
  return id;
}

// The events of one device, in the order of the file.
void AddEvents(const DeviceSeen& d, std::size_t device, FrameTraffic& out) {
  // Every device's events begin with an arrive at its first packet, whatever kind of packet that
  // is.
  ReplayEvent arrive;
  arrive.kind = ReplayEventKind::kArrive;
  arrive.packet = d.First();
  arrive.timeUs = d.packets.front()->timeUs;
  arrive.device = device;
  out.events.push_back(arrive);

  // When no frame report was seen on an IN endpoint, every interrupt IN endpoint is taken as
  // carrying the frame's reports.
  const bool anyEndpoint = d.frameEndpoints.empty();
  bool open = false;
  bool left = false;
  std::map<std::uint64_t, std::size_t> writes;  // transfer id -> its event
  // Returns the index of the event it appended, so that a write's completion can later set writeOk
  // on it.
  auto add = [&](ReplayEventKind kind, const UsbPacket& p) {
    // Reports are read and written through an open device: one the capture saw opened before
    // it began is opened at its first traffic.
    if ((kind == ReplayEventKind::kWrite || kind == ReplayEventKind::kReport) && !open) {
      ReplayEvent o;
      o.kind = ReplayEventKind::kOpen;
      o.packet = p.number;
      o.timeUs = p.timeUs;
      o.device = device;
      out.events.push_back(o);
      open = true;
    }
    ReplayEvent e;
    e.kind = kind;
    e.packet = p.number;
    e.timeUs = p.timeUs;
    e.device = device;
    if (kind == ReplayEventKind::kWrite || kind == ReplayEventKind::kReport) {
      // Copies exactly kReportSize bytes; every write and report passed here has already been
      // checked to have that size.
      std::copy_n(p.data.begin(), kReportSize, e.data.begin());
    }
    out.events.push_back(e);
    return out.events.size() - 1;
  };
  for (const UsbPacket* p : d.packets) {
    // Packets after an unplug are dropped.
    if (left) break;
    const UsbmonHeader& h = p->header;
    const bool interrupt = h.transfer == TransferType::kInterrupt;
    if (h.event == UrbEvent::kSubmit) {
      // Writes come either as a SET_REPORT control transfer or as an interrupt OUT of report size;
      // both are keyed by URB id to find their completion.
      if (OutputReportSetup(h) && p->data.size() == kReportSize) {
        writes[h.id] = add(ReplayEventKind::kWrite, *p);
      } else if (interrupt && !h.In() && p->data.size() == kReportSize) {
        writes[h.id] = add(ReplayEventKind::kWrite, *p);
      } else if (interrupt && h.In() && !open &&
                 (anyEndpoint || d.frameEndpoints.count(h.endpoint))) {
        add(ReplayEventKind::kOpen, *p);
        open = true;
      }
      continue;
    }
    if (h.event != UrbEvent::kComplete) continue;
    // A completion sets only writeOk; a write that never completes keeps the default true.
    if (auto w = writes.find(h.id); w != writes.end()) {
      out.events[w->second].writeOk = h.status == kStatusOk;
      writes.erase(w);
      continue;
    }
    if (!interrupt || !h.In() || !(anyEndpoint || d.frameEndpoints.count(h.endpoint))) continue;
    if (h.status == kStatusOk && p->data.size() == kReportSize) {
      add(ReplayEventKind::kReport, *p);
    } else if (Killed(h.status) && open) {
      add(ReplayEventKind::kClose, *p);
      open = false;
    } else if (Unplug(h.status)) {
      add(ReplayEventKind::kUnplug, *p);
      left = true;
    }
  }
}

}  // namespace

std::string DeviceAddress::Text() const {
  return std::to_string(bus) + "." + std::to_string(device);
}

// Both parts must be decimal and fill their side of the first dot exactly: "1.5" passes, while
// "1.5x", ".5", "1." and "1.2.3" fail; device 0 and devices above 127 fail too.
std::optional<DeviceAddress> ParseDeviceAddress(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  unsigned bus = 0, device = 0;
  const char* end = text.data() + text.size();
  auto [b, be] = std::from_chars(text.data(), text.data() + dot, bus);
  auto [d, de] = std::from_chars(text.data() + dot + 1, end, device);
  if (be != std::errc() || de != std::errc() || b != text.data() + dot || d != end || dot == 0 ||
      dot + 1 == text.size() || bus > 0xFFFF || device == 0 || device > 127) {
    return std::nullopt;
  }
  return DeviceAddress{static_cast<std::uint16_t>(bus), static_cast<std::uint8_t>(device)};
}

bool ExtractFrameTraffic(const CaptureContents& contents, std::optional<DeviceAddress> named,
                         const std::string& name, FrameTraffic& out, std::string* error) {
  out = {};
  out.totalPackets = contents.total;
  out.cutOff = contents.cutOff;
  std::map<DeviceAddress, DeviceSeen> seen;
  for (const UsbPacket& p : contents.packets) {
    if (p.header.device == 0) continue;  // the default address, before a device has its own
    const DeviceAddress a{p.header.bus, p.header.device};
    // The map orders devices by bus and then by device, which fixes the order of the device list
    // in messages.
    DeviceSeen& d = seen[a];
    d.address = a;
    d.packets.push_back(&p);
  }
  std::string all;
  for (auto& [address, d] : seen) {
    Study(d);
    all += (all.empty() ? "" : ", ") + d.Summary();
  }
  if (all.empty()) all = "none";

  std::vector<const DeviceSeen*> chosen;
  // A named address is taken as given, whether it looks like a frame or not.
  if (named) {
    auto it = seen.find(*named);
    if (it == seen.end()) {
      return Fail(error, name + ": no device " + named->Text() + " in it (devices: " + all + ")");
    }
    chosen.push_back(&it->second);
  } else {
    for (const auto& [address, d] : seen) {
      if (d.Frame()) chosen.push_back(&d);
    }
    if (chosen.empty()) {
      return Fail(error, name +
                             ": no frame's traffic in it (no device of vendor 1101 or with "
                             "64-byte reports beginning FD or FB; devices: " +
                             all + ")");
    }
    // Once sorted by first packet, each device must begin after the previous one's last packet: a
    // device at 1.5 with packets 10..400 and one at 1.6 from packet 420 are one frame plugged in
    // again, but 1.6 from packet 300 means two at once.
    std::sort(chosen.begin(), chosen.end(),
              [](const DeviceSeen* a, const DeviceSeen* b) { return a->First() < b->First(); });
    // One frame seen again after a restart follows itself; two at once are two frames.
    for (std::size_t i = 1; i < chosen.size(); ++i) {
      if (chosen[i]->First() < chosen[i - 1]->Last()) {
        std::string list;
        for (const DeviceSeen* d : chosen) list += (list.empty() ? "" : ", ") + d->Summary();
        return Fail(error, name + ": holds the traffic of several frames at once (" + list +
                               "); name one with ?device=BUS.DEV");
      }
    }
  }
  // Devices are added in time order, so an event's device index matches both out.devices and
  // out.addresses.
  for (const DeviceSeen* d : chosen) {
    const std::size_t index = out.devices.size();
    out.devices.push_back(IdentityFrom(*d));
    out.addresses.push_back(d->address);
    AddEvents(*d, index, out);
  }
  out.writes = static_cast<std::size_t>(
      std::count_if(out.events.begin(), out.events.end(),
                    [](const ReplayEvent& e) { return e.kind == ReplayEventKind::kWrite; }));
  return true;
}

}  // namespace ostrel::capture
