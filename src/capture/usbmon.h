// The usbmon record that Linux puts before every USB packet it captures (pcap link types 220 and
// 189): which device, endpoint and transfer, submission or completion, status and lengths. Its
// numbers are in the byte order of the host that captured; libpcap turns a file from a host of
// the other order into this host's before we see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ostrel::capture {

inline constexpr int kLinkTypeUsbLinux = 189;         // 48-byte header
inline constexpr int kLinkTypeUsbLinuxMmapped = 220;  // 64-byte header
inline constexpr std::size_t kUsbmonHeaderSize = 64;
inline constexpr std::size_t kUsbmonShortHeaderSize = 48;

enum class UrbEvent : std::uint8_t { kSubmit = 'S', kComplete = 'C', kError = 'E' };
enum class TransferType : std::uint8_t {
  kIsochronous = 0,
  kInterrupt = 1,
  kControl = 2,
  kBulk = 3
};

inline constexpr std::uint8_t kEndpointIn = 0x80;
// Flags that say a part is present; any other value says why it is not.
inline constexpr char kSetupPresent = 0;
inline constexpr char kSetupAbsent = '-';
inline constexpr char kDataPresent = 0;
inline constexpr char kDataInSubmit = '<';     // an IN transfer's data comes with its completion
inline constexpr char kDataOutComplete = '>';  // an OUT transfer's data went with its submission

// URB statuses as usbmon gives them: 0 or a negated errno.
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusKilled = -2;        // -ENOENT: the URB was taken back
inline constexpr std::int32_t kStatusConnReset = -104;   // -ECONNRESET: unlinked
inline constexpr std::int32_t kStatusShutdown = -108;    // -ESHUTDOWN: the device left
inline constexpr std::int32_t kStatusNoDevice = -19;     // -ENODEV
inline constexpr std::int32_t kStatusProtocol = -71;     // -EPROTO: the cable went mid-transfer
inline constexpr std::int32_t kStatusTimedOut = -110;    // -ETIMEDOUT
inline constexpr std::int32_t kStatusInProgress = -115;  // -EINPROGRESS: a submission

struct UsbmonHeader {
  std::uint64_t id = 0;  // the URB: a submission and its completion share it
  UrbEvent event = UrbEvent::kSubmit;
  TransferType transfer = TransferType::kInterrupt;
  std::uint8_t endpoint = 0;  // with kEndpointIn for IN
  std::uint8_t device = 0;
  std::uint16_t bus = 0;
  char setupFlag = kSetupAbsent;
  char dataFlag = kDataPresent;
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;
  std::int32_t status = 0;
  std::uint32_t length = 0;    // of the transfer
  std::uint32_t captured = 0;  // data bytes after the header
  std::uint8_t setup[8] = {};
  std::int32_t interval = 0;
  std::int32_t startFrame = 0;
  std::uint32_t transferFlags = 0;
  std::uint32_t isoDescriptors = 0;

  bool In() const { return (endpoint & kEndpointIn) != 0; }
  bool operator==(const UsbmonHeader&) const = default;
  bool HasSetup() const { return setupFlag == kSetupPresent; }
};

// The 64 bytes of a header in this host's byte order.
void EncodeUsbmonHeader(const UsbmonHeader& header, std::span<std::uint8_t, kUsbmonHeaderSize> out);
// A header from the start of a packet of `linkType`; nullopt when the packet is shorter than the
// header that link type has.
std::optional<UsbmonHeader> DecodeUsbmonHeader(std::span<const std::uint8_t> packet, int linkType);
// How many bytes the header of `linkType` takes, 0 for a link type that is not usbmon.
std::size_t UsbmonHeaderSize(int linkType);

// The eight bytes of a control transfer's setup stage.
struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};
SetupPacket DecodeSetup(const std::uint8_t (&setup)[8]);
void EncodeSetup(const SetupPacket& packet, std::uint8_t (&setup)[8]);

}  // namespace ostrel::capture
