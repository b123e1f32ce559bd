/*
 * Builds the USB descriptors that stand for a frame's identity in a capture, and reads the same
 * fields back out of captured descriptors, ours or another tool's. IdentityOf folds an
 * enumeration's entries for one path into a DeviceIdentity, and EntriesOf turns one back into
 * entries. The builders write the device, configuration, path-string and report descriptors from
 * that identity. ConfigurationDescriptor builds the report descriptor to learn its length, so both
 * must come from the same identity. ReportDescriptor asks SelectCandidates which collection
 * carries the frame's reports.
 */
#include "capture/usb_descriptors.h"

#include <algorithm>

#include "transport/frame_selection.h"
#include "transport/report.h"

namespace ostrel::capture {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte by byte: GCC 12 at -O2 warns falsely of overlaps in vector::insert of short lists.
void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) out.push_back(b);
}

// Little-endian, as multi-byte USB descriptor fields are: 0x0200 is written as 00 02.
void Put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Callers must make sure at + 1 lies inside d.
std::uint16_t Get16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}

constexpr std::uint8_t kHidClass = 0x03;
constexpr auto kPacketSize = static_cast<std::uint8_t>(kReportSize);
constexpr std::uint8_t kDescriptorInterface = 0x04;
constexpr std::uint8_t kDescriptorEndpoint = 0x05;
constexpr std::uint8_t kDescriptorHid = 0x21;

// Short items of a report descriptor: a prefix byte (tag, type, size) and 0, 1, 2 or 4 bytes.
void Item(Bytes& out, std::uint8_t prefix, std::uint32_t value) {
  // Only the 1- and 2-byte forms are written, so a value above 0xFFFF keeps only its low 16 bits.
  // Example: usage page 0xFF00 gives prefix|2, 00, FF.
  if (value <= 0xFF) {
    out.push_back(static_cast<std::uint8_t>(prefix | 1));
    out.push_back(static_cast<std::uint8_t>(value));
  } else {
    out.push_back(static_cast<std::uint8_t>(prefix | 2));
    Put16(out, static_cast<std::uint16_t>(value));
  }
}
// Prefixes with the size bits cleared, so Item ORs a size in and ParseReportCollections masks it
// out.
constexpr std::uint8_t kItemUsagePage = 0x04, kItemUsage = 0x08, kItemCollection = 0xA0,
                       kItemEndCollection = 0xC0, kItemReportId = 0x84, kItemReportSize = 0x74,
                       kItemReportCount = 0x94, kItemLogicalMin = 0x14, kItemLogicalMax = 0x24,
                       kItemInput = 0x80, kItemOutput = 0x90, kItemFeature = 0xB0;
constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kDataVariableAbsolute = 0x02;

// Reports 0xFD and 0xFB: the id and 63 bytes, either way.
void FrameReports(Bytes& out) {
  // For each id, one Input and one Output of kReportSize - 1 byte fields from 0 to 255; the id
  // byte completes each report.
  for (std::uint8_t id : {kAppTarget, kLoaderTarget}) {
    Item(out, kItemReportId, id);
    Item(out, kItemLogicalMin, 0);
    // Logical values are signed: 255 needs two bytes.
    Append(out, {kItemLogicalMax | 2, 0xFF, 0x00});
    Item(out, kItemReportSize, 8);
    Item(out, kItemReportCount, static_cast<std::uint32_t>(kReportSize - 1));
    Item(out, kItemUsage, 0x01);
    Item(out, kItemInput, kDataVariableAbsolute);
    Item(out, kItemUsage, 0x01);
    Item(out, kItemOutput, kDataVariableAbsolute);
  }
}

}  // namespace

// Ids and interface number come from the first entry with the path only. Every matching entry adds
// its collection once, and usage page 0 adds none. An empty or unmatched list gives the path
// alone, interfaceNumber -1 and no collections.
DeviceIdentity IdentityOf(const std::string& path, const std::vector<HidDeviceEntry>& entries) {
  DeviceIdentity id;
  id.path = path;
  bool first = true;
  for (const HidDeviceEntry& e : entries) {
    if (e.path != path) continue;
    if (first) {
      id.vendorId = e.vendorId;
      id.productId = e.productId;
      id.releaseNumber = e.releaseNumber;
      id.interfaceNumber = e.interfaceNumber;
      first = false;
    }
    const DeviceIdentity::Collection c{e.usagePage, e.usage};
    if (c.usagePage != 0 &&
        std::find(id.collections.begin(), id.collections.end(), c) == id.collections.end()) {
      id.collections.push_back(c);
    }
  }
  return id;
}

std::vector<HidDeviceEntry> EntriesOf(const DeviceIdentity& id) {
  HidDeviceEntry e;
  e.path = id.path;
  e.vendorId = id.vendorId;
  e.productId = id.productId;
  e.releaseNumber = id.releaseNumber;
  e.interfaceNumber = id.interfaceNumber;
  std::vector<HidDeviceEntry> out;
  // e is reused, so the entries differ only in usage page and usage.
  for (const DeviceIdentity::Collection& c : id.collections) {
    e.usagePage = c.usagePage;
    e.usage = c.usage;
    out.push_back(e);
  }
  // With no collections one entry with page 0 and usage 0 stands for the device, so the result is
  // never empty.
  if (out.empty()) out.push_back(e);
  return out;
}

std::vector<std::uint8_t> DeviceDescriptor(const DeviceIdentity& id) {
  Bytes d = {18, kDescriptorDevice};
  Put16(d, 0x0200);                   // USB 2.0
  Append(d, {0, 0, 0, kPacketSize});  // the class is the interface's
  Put16(d, id.vendorId);
  Put16(d, id.productId);
  Put16(d, id.releaseNumber);
  // Manufacturer and product string indexes are 0. The serial-number index names the path string
  // unless the path is empty. One configuration.
  Append(d, {0, 0, static_cast<std::uint8_t>(id.path.empty() ? 0 : kPathStringIndex), 1});
  return d;
}

std::vector<std::uint8_t> ConfigurationDescriptor(const DeviceIdentity& id) {
  // The HID descriptor must give the report descriptor's length, so it is built here just to
  // measure it.
  const auto reportLength = static_cast<std::uint16_t>(ReportDescriptor(id).size());
  // Unknown interface -1 is written as 0, and anything above 255 as 255.
  const auto interface = static_cast<std::uint8_t>(std::clamp(id.interfaceNumber, 0, 255));
  // Total length bytes 2 and 3 start as 0 and are patched once every part is appended.
  Bytes d = {9, kDescriptorConfiguration, 0, 0, 1, 1, 0, 0x80, 50};
  // Interface descriptor: its number, alternate setting 0, two endpoints, HID class, subclass and
  // protocol 0.
  Append(d, {9, kDescriptorInterface, interface, 0, 2, kHidClass, 0, 0, 0});
  // HID 1.11, country 0, one class descriptor of type report, followed by its length.
  Append(d, {9, kDescriptorHid, 0x11, 0x01, 0, 1, kDescriptorHidReport});
  Put16(d, reportLength);
  for (std::uint8_t endpoint : {std::uint8_t{0x81}, std::uint8_t{0x01}}) {
    // Interrupt endpoints (0x03) of kPacketSize bytes polled every frame; 0x81 is IN, 0x01 is OUT.
    Append(d, {7, kDescriptorEndpoint, endpoint, 0x03, kPacketSize, 0, 1});
  }
  // 9 + 9 + 9 + 7 + 7 = 41 bytes in all.
  d[2] = static_cast<std::uint8_t>(d.size());
  d[3] = static_cast<std::uint8_t>(d.size() >> 8);
  return d;
}

std::vector<std::uint8_t> PathStringDescriptor(const std::string& path) {
  // Each byte of the path is one code unit, so that any byte string comes back as it was.
  const std::size_t n = std::min(path.size(), kMaxStringUnits);
  Bytes d = {static_cast<std::uint8_t>(2 + 2 * n), kDescriptorString};
  // The cast to uint8_t keeps a byte above 0x7F as unit 0x00XX, not sign-extended, so
  // ParseStringDescriptor gives the same byte back.
  for (std::size_t i = 0; i < n; ++i) Put16(d, static_cast<std::uint8_t>(path[i]));
  return d;
}

std::vector<std::uint8_t> ReportDescriptor(const DeviceIdentity& id) {
  Bytes d;
  // Without known collections the two reports stand bare, outside any collection.
  if (id.collections.empty()) {
    FrameReports(d);
    return d;
  }
  // The collection the link would talk to carries the frame's reports.
  std::uint16_t page = id.collections.front().usagePage;
  std::uint16_t usage = id.collections.front().usage;
  const std::vector<HidDeviceEntry> chosen = SelectCandidates(EntriesOf(id));
  // If SelectCandidates picks nothing, the first collection carries the reports.
  if (!chosen.empty()) {
    page = chosen.front().usagePage;
    usage = chosen.front().usage;
  }
  for (const DeviceIdentity::Collection& c : id.collections) {
    Item(d, kItemUsagePage, c.usagePage);
    Item(d, kItemUsage, c.usage);
    Item(d, kItemCollection, kApplication);
    if (c.usagePage == page && c.usage == usage) FrameReports(d);
    d.push_back(kItemEndCollection);
  }
  return d;
}

std::optional<DeviceDescriptorFields> ParseDeviceDescriptor(std::span<const std::uint8_t> d) {
  // Standard offsets: idVendor 8, idProduct 10, bcdDevice 12, iSerialNumber 16. Input shorter than
  // 18 bytes or of another type gives nullopt.
  if (d.size() < 18 || d[0] < 18 || d[1] != kDescriptorDevice) return std::nullopt;
  return DeviceDescriptorFields{Get16(d, 8), Get16(d, 10), Get16(d, 12), d[16]};
}

std::optional<int> ParseHidInterface(std::span<const std::uint8_t> d) {
  // Steps by each descriptor's bLength. A length under 2 stops the walk, so it cannot loop.
  // Example: a 9-byte configuration header, then an interface at 9 with d[14] == 0x03, returns
  // d[11].
  for (std::size_t at = 0; at + 2 <= d.size() && d[at] >= 2; at += d[at]) {
    if (d[at + 1] == kDescriptorInterface && at + 6 <= d.size() && d[at + 5] == kHidClass) {
      return d[at + 2];
    }
  }
  return std::nullopt;
}

std::optional<std::string> ParseStringDescriptor(std::span<const std::uint8_t> d) {
  if (d.size() < 2 || d[1] != kDescriptorString || d[0] < 2) return std::nullopt;
  // bLength bounds the text, clamped to the bytes given. An odd trailing byte is dropped: bLength
  // 5 with units 'a' 'b' gives "a".
  const std::size_t end = std::min<std::size_t>(d[0], d.size());
  std::string text;
  for (std::size_t at = 2; at + 1 < end; at += 2) {
    const std::uint16_t unit = Get16(d, at);
    // Ours are bytes; other devices' text outside Latin-1 shows as "?".
    text.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
  }
  return text;
}

std::vector<DeviceIdentity::Collection> ParseReportCollections(std::span<const std::uint8_t> d) {
  std::vector<DeviceIdentity::Collection> out;
  // The page is a global item and persists across collections. Only the first usage before a main
  // item counts.
  std::uint32_t page = 0;
  std::uint32_t usage = 0;
  bool haveUsage = false;
  bool usageHasPage = false;
  int depth = 0;
  for (std::size_t at = 0; at < d.size();) {
    const std::uint8_t prefix = d[at];
    if (prefix == 0xFE) {  // a long item: its size, its tag, its data
      // A long item's byte at + 1 is its data size. Skipping 3 + that size may jump past the end,
      // which ends the loop.
      if (at + 1 >= d.size()) break;
      at += 3u + d[at + 1];
      continue;
    }
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    // A truncated item ends the parse, keeping the collections found so far.
    if (at + 1 + size > d.size()) break;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t{d[at + 1 + i]} << (8 * i);
    const std::uint8_t tag = prefix & 0xFC;
    if (tag == kItemUsagePage) {
      page = value;
    } else if (tag == kItemUsage && !haveUsage) {
      usage = value;
      usageHasPage = size == 4;  // a 4-byte usage carries its own page
      haveUsage = true;
    } else if (tag == kItemCollection) {
      // Only top-level collections with a usage are listed; nested ones only change depth.
      // Example: 05 01 09 02 A1 01 gives page 1, usage 2.
      if (depth == 0 && haveUsage) {
        const std::uint32_t fullPage = usageHasPage ? usage >> 16 : page;
        out.push_back({static_cast<std::uint16_t>(fullPage), static_cast<std::uint16_t>(usage)});
      }
      ++depth;
    } else if (tag == kItemEndCollection) {
      // A stray end collection cannot push depth below 0.
      depth = std::max(0, depth - 1);
    }
    // Local items end with every main item.
    if (tag == kItemCollection || tag == kItemEndCollection || tag == kItemInput ||
        tag == kItemOutput || tag == kItemFeature) {
      haveUsage = false;
    }
    at += 1 + size;
  }
  return out;
}

}  // namespace ostrel::capture
