/*
 * Converts between UsbmonHeader and the binary header that Linux usbmon puts before each captured
 * USB packet, and between SetupPacket and the 8 setup bytes of a control transfer. Header fields
 * are copied with memcpy at fixed offsets in host byte order, so packet bytes need no alignment.
 * Decoding first checks the packet against the size UsbmonHeaderSize gives for the link type. Only
 * the mmapped link type has its last four fields read; otherwise they keep UsbmonHeader's
 * defaults.
 */
#include "capture/usbmon.h"

#include <cstring>

namespace ostrel::capture {

namespace {

// Field offsets of the header (struct usbmon_packet of the kernel's binary interface).
constexpr std::size_t kId = 0, kType = 8, kTransfer = 9, kEndpoint = 10, kDevice = 11, kBus = 12,
                      kSetupFlag = 14, kDataFlag = 15, kSeconds = 16, kMicroseconds = 24,
                      kStatus = 28, kLength = 32, kCaptured = 36, kSetup = 40, kInterval = 48,
                      kStartFrame = 52, kTransferFlags = 56, kIsoDescriptors = 60;

template <class T>
void Put(std::span<std::uint8_t, kUsbmonHeaderSize> out, std::size_t at, T value) {
  // sizeof value fixes the width, so T must match the field's width at that offset.
  std::memcpy(out.data() + at, &value, sizeof value);
}

template <class T>
T Get(std::span<const std::uint8_t> in, std::size_t at) {
  // The caller has checked that the packet is long enough; DecodeUsbmonHeader does so through
  // UsbmonHeaderSize.
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  return value;
}

}  // namespace

std::size_t UsbmonHeaderSize(int linkType) {
  if (linkType == kLinkTypeUsbLinuxMmapped) return kUsbmonHeaderSize;
  if (linkType == kLinkTypeUsbLinux) return kUsbmonShortHeaderSize;
  // 0 marks a link type without a usbmon header, which DecodeUsbmonHeader turns into nullopt.
  return 0;
}

void EncodeUsbmonHeader(const UsbmonHeader& h, std::span<std::uint8_t, kUsbmonHeaderSize> out) {
  // Zeroing first makes the output depend only on h, with no stale bytes left from an earlier
  // packet.
  std::memset(out.data(), 0, out.size());
  Put(out, kId, h.id);
  Put(out, kType, static_cast<std::uint8_t>(h.event));
  Put(out, kTransfer, static_cast<std::uint8_t>(h.transfer));
  Put(out, kEndpoint, h.endpoint);
  Put(out, kDevice, h.device);
  Put(out, kBus, h.bus);
  Put(out, kSetupFlag, h.setupFlag);
  Put(out, kDataFlag, h.dataFlag);
  Put(out, kSeconds, h.seconds);
  Put(out, kMicroseconds, h.microseconds);
  Put(out, kStatus, h.status);
  Put(out, kLength, h.length);
  Put(out, kCaptured, h.captured);
  std::memcpy(out.data() + kSetup, h.setup, sizeof h.setup);
  Put(out, kInterval, h.interval);
  Put(out, kStartFrame, h.startFrame);
  Put(out, kTransferFlags, h.transferFlags);
  Put(out, kIsoDescriptors, h.isoDescriptors);
}

std::optional<UsbmonHeader> DecodeUsbmonHeader(std::span<const std::uint8_t> packet, int linkType) {
  const std::size_t size = UsbmonHeaderSize(linkType);
  if (size == 0 || packet.size() < size) return std::nullopt;
  UsbmonHeader h;
  h.id = Get<std::uint64_t>(packet, kId);
  // The event and transfer bytes are cast unchecked, so values outside the enums pass through.
  h.event = static_cast<UrbEvent>(Get<std::uint8_t>(packet, kType));
  h.transfer = static_cast<TransferType>(Get<std::uint8_t>(packet, kTransfer));
  h.endpoint = Get<std::uint8_t>(packet, kEndpoint);
  h.device = Get<std::uint8_t>(packet, kDevice);
  h.bus = Get<std::uint16_t>(packet, kBus);
  h.setupFlag = Get<char>(packet, kSetupFlag);
  h.dataFlag = Get<char>(packet, kDataFlag);
  h.seconds = Get<std::int64_t>(packet, kSeconds);
  h.microseconds = Get<std::int32_t>(packet, kMicroseconds);
  h.status = Get<std::int32_t>(packet, kStatus);
  h.length = Get<std::uint32_t>(packet, kLength);
  h.captured = Get<std::uint32_t>(packet, kCaptured);
  std::memcpy(h.setup, packet.data() + kSetup, sizeof h.setup);
  if (size == kUsbmonHeaderSize) {
    h.interval = Get<std::int32_t>(packet, kInterval);
    h.startFrame = Get<std::int32_t>(packet, kStartFrame);
    h.transferFlags = Get<std::uint32_t>(packet, kTransferFlags);
    h.isoDescriptors = Get<std::uint32_t>(packet, kIsoDescriptors);
  }
  return h;
}

SetupPacket DecodeSetup(const std::uint8_t (&s)[8]) {
  SetupPacket p;
  p.requestType = s[0];
  p.request = s[1];
  // Setup fields are little-endian on the bus, so they are assembled byte by byte, unlike the
  // host-order header.
  p.value = static_cast<std::uint16_t>(s[2] | s[3] << 8);
  p.index = static_cast<std::uint16_t>(s[4] | s[5] << 8);
  p.length = static_cast<std::uint16_t>(s[6] | s[7] << 8);
  return p;
}

// The inverse of DecodeSetup, low byte first.
void EncodeSetup(const SetupPacket& p, std::uint8_t (&s)[8]) {
  s[0] = p.requestType;
  s[1] = p.request;
  s[2] = static_cast<std::uint8_t>(p.value);
  s[3] = static_cast<std::uint8_t>(p.value >> 8);
  s[4] = static_cast<std::uint8_t>(p.index);
  s[5] = static_cast<std::uint8_t>(p.index >> 8);
  s[6] = static_cast<std::uint8_t>(p.length);
  s[7] = static_cast<std::uint8_t>(p.length >> 8);
}

}  // namespace ostrel::capture
