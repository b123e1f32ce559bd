// The frame's identity as USB descriptors: what a host reads from a device when it arrives, and
// so what a capture shows at the start of a device's traffic. Written at every plug-in of a
// captured frame and read back from captures, ours and other tools'.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transport/hid_transport.h"

namespace ostrel::capture {

inline constexpr std::uint8_t kDescriptorDevice = 0x01;
inline constexpr std::uint8_t kDescriptorConfiguration = 0x02;
inline constexpr std::uint8_t kDescriptorString = 0x03;
inline constexpr std::uint8_t kDescriptorHidReport = 0x22;
// The string that carries the host's path of the device: its serial-number string, since USB
// has no place for a path.
inline constexpr std::uint8_t kPathStringIndex = 3;
// A string descriptor holds at most this many UTF-16 code units.
inline constexpr std::size_t kMaxStringUnits = 126;

// One USB device as the tool sees it: ids, the host's path and the HID collections the
// enumeration listed for that path (usage page 0: the backend did not say).
struct DeviceIdentity {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t releaseNumber = 0;
  std::string path;
  int interfaceNumber = -1;
  struct Collection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    friend bool operator==(const Collection&, const Collection&) = default;
  };
  std::vector<Collection> collections;

  friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// The identity of `path` from an enumeration (every entry with that path).
DeviceIdentity IdentityOf(const std::string& path, const std::vector<HidDeviceEntry>& entries);
// The entries an enumeration lists for such a device: one per collection, or one with usage
// page 0 when none is known.
std::vector<HidDeviceEntry> EntriesOf(const DeviceIdentity& identity);

std::vector<std::uint8_t> DeviceDescriptor(const DeviceIdentity& identity);
// Configuration, one HID interface, its HID descriptor and the IN 0x81 and OUT 0x01 interrupt
// endpoints of 64 bytes.
std::vector<std::uint8_t> ConfigurationDescriptor(const DeviceIdentity& identity);
// The path as a string descriptor (UTF-16LE), cut at kMaxStringUnits.
std::vector<std::uint8_t> PathStringDescriptor(const std::string& path);
// One application collection per known collection; the 64-byte reports 0xFD and 0xFB, in and
// out, in the one the link would pick.
std::vector<std::uint8_t> ReportDescriptor(const DeviceIdentity& identity);

struct DeviceDescriptorFields {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t releaseNumber = 0;
  std::uint8_t serialIndex = 0;
};
std::optional<DeviceDescriptorFields> ParseDeviceDescriptor(std::span<const std::uint8_t> data);
// The interface number of the first HID interface in a configuration descriptor.
std::optional<int> ParseHidInterface(std::span<const std::uint8_t> data);
// The text of a string descriptor as UTF-8; nullopt for anything else.
std::optional<std::string> ParseStringDescriptor(std::span<const std::uint8_t> data);
// The top-level collections of a HID report descriptor, in order.
std::vector<DeviceIdentity::Collection> ParseReportCollections(std::span<const std::uint8_t> data);

}  // namespace ostrel::capture
