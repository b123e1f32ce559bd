// The frame's identity travels in a capture as the descriptors a host reads when a device
// arrives; the usbmon header carries which device and transfer. Both must come back as written.
#include <gtest/gtest.h>

#include "capture/usb_descriptors.h"
#include "capture/usbmon.h"
#include "transport/frame_selection.h"

namespace ostrel::capture {
namespace {

DeviceIdentity Identity(std::vector<DeviceIdentity::Collection> collections,
                        std::string path = "/dev/hidraw3") {
  DeviceIdentity id;
  id.vendorId = 0x1101;
  id.productId = 0x0001;
  id.releaseNumber = 0x4401;
  id.path = std::move(path);
  id.interfaceNumber = 2;
  id.collections = std::move(collections);
  return id;
}

// What a reader of the capture makes of the descriptors written for `id`.
DeviceIdentity ReadBack(const DeviceIdentity& id) {
  DeviceIdentity out;
  const auto device = ParseDeviceDescriptor(DeviceDescriptor(id));
  EXPECT_TRUE(device);
  if (!device) return out;
  out.vendorId = device->vendorId;
  out.productId = device->productId;
  out.releaseNumber = device->releaseNumber;
  if (device->serialIndex == kPathStringIndex) {
    out.path = ParseStringDescriptor(PathStringDescriptor(id.path)).value_or("?");
  }
  out.interfaceNumber = ParseHidInterface(ConfigurationDescriptor(id)).value_or(-9);
  out.collections = ParseReportCollections(ReportDescriptor(id));
  return out;
}

TEST(Descriptors, IdentityComesBackAsWritten) {
  const DeviceIdentity cases[] = {
      Identity({{0xFF00, 0x01}}),                                       // the virtual frame
      Identity({{0x01, 0x02}, {0x0D, 0x04}, {0xFF00, 0x01}}),           // mouse, touch, commands
      Identity({{0x01, 0x02}, {0x0D, 0x04}, {0x0D, 0x05}, {0x0C, 1}}),  // no vendor page
      Identity({}, "served-frame"),  // a backend that knows no usage
      Identity({{0xFF00, 0x01}}, "virtual:loader-1"),
      Identity({{0xFF00, 0x01}}, std::string("/dev/\xe9\x01weird")),  // any bytes
  };
  for (const DeviceIdentity& id : cases) {
    SCOPED_TRACE(id.path + " with " + std::to_string(id.collections.size()) + " collections");
    EXPECT_EQ(ReadBack(id), id);
  }
}

TEST(Descriptors, EntriesLeadTheLinkToTheSameCollection) {
  // The report descriptor puts the frame's reports where the link would talk to it, and the
  // entries made from a capture make the link choose that same collection again.
  for (const auto& collections : {std::vector<DeviceIdentity::Collection>{{0xFF00, 0x01}},
                                  {{0x01, 0x02}, {0x0D, 0x04}, {0x0D, 0x05}},
                                  std::vector<DeviceIdentity::Collection>{}}) {
    const DeviceIdentity id = Identity(collections);
    std::vector<HidDeviceEntry> listed = EntriesOf(id);
    const auto before = SelectCandidates(listed);
    const auto after = SelectCandidates(EntriesOf(ReadBack(id)));
    ASSERT_EQ(before.size(), after.size());
    if (!before.empty()) {
      EXPECT_EQ(after[0].usagePage, before[0].usagePage);
      EXPECT_EQ(after[0].usage, before[0].usage);
    }
    EXPECT_EQ(IdentityOf(id.path, listed), id);
  }
}

TEST(Descriptors, APathLongerThanAStringIsCut) {
  const std::string path(300, 'p');
  const auto text = ParseStringDescriptor(PathStringDescriptor(path));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(kMaxStringUnits, 'p'));
}

TEST(Descriptors, OtherDevicesDescriptorsAreRead) {
  // A keyboard's: boot interface, one application collection with a 4-byte usage.
  const std::vector<std::uint8_t> config = {
      9, 2,    34,   0, 1, 1, 0,    0xA0, 50,  // configuration
      9, 4,    0,    0, 1, 3, 1,    1,    0,   // HID, boot keyboard
      9, 0x21, 0x11, 1, 0, 1, 0x22, 63,   0,  7, 5, 0x81, 3, 8, 0, 10};
  EXPECT_EQ(ParseHidInterface(config), 0);
  const std::vector<std::uint8_t> report = {
      0x0B, 0x06, 0x00, 0x01, 0x00,  // Usage (1:6) keyboard
      0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
      0x81, 0x02, 0xC0, 0xFE, 0x02, 0x10, 0xAA, 0xBB};  // a long item
  const auto collections = ParseReportCollections(report);
  ASSERT_EQ(collections.size(), 1u);
  EXPECT_EQ(collections[0], (DeviceIdentity::Collection{0x01, 0x06}));
  // Cut anywhere, a descriptor gives what it holds so far and never reads past its end.
  for (std::size_t n = 0; n < report.size(); ++n) {
    ParseReportCollections(std::span(report).first(n));
    ParseHidInterface(std::span(config).first(std::min(n, config.size())));
  }
  EXPECT_FALSE(ParseDeviceDescriptor(std::vector<std::uint8_t>(17, 18)));
  EXPECT_FALSE(ParseStringDescriptor(std::vector<std::uint8_t>{4, 1, 'a', 0}));
}

TEST(UsbmonHeader, EveryFieldComesBackInBothLinkTypes) {
  UsbmonHeader h;
  h.id = 0xffff'8880'1234'5678;
  h.event = UrbEvent::kComplete;
  h.transfer = TransferType::kInterrupt;
  h.endpoint = 0x81;
  h.device = 5;
  h.bus = 3;
  h.setupFlag = kSetupAbsent;
  h.dataFlag = kDataPresent;
  h.seconds = 1'700'000'123;
  h.microseconds = 999'999;
  h.status = kStatusShutdown;
  h.length = 64;
  h.captured = 64;
  EncodeSetup({0x80, 6, 0x0100, 0, 18}, h.setup);
  h.interval = 1;
  h.startFrame = -1;
  h.transferFlags = 0x200;
  h.isoDescriptors = 0;
  std::array<std::uint8_t, kUsbmonHeaderSize> bytes{};
  EncodeUsbmonHeader(h, bytes);

  const auto full = DecodeUsbmonHeader(bytes, kLinkTypeUsbLinuxMmapped);
  ASSERT_TRUE(full);
  EXPECT_TRUE(*full == h);
  const SetupPacket setup = DecodeSetup(full->setup);
  EXPECT_EQ(setup.value, 0x0100);
  EXPECT_EQ(setup.length, 18);

  // The older link type stops after the setup bytes.
  const auto shorter =
      DecodeUsbmonHeader(std::span(bytes).first(kUsbmonShortHeaderSize), kLinkTypeUsbLinux);
  ASSERT_TRUE(shorter);
  UsbmonHeader expected = h;
  expected.interval = 0;
  expected.startFrame = 0;
  expected.transferFlags = 0;
  EXPECT_TRUE(*shorter == expected);
  EXPECT_FALSE(DecodeUsbmonHeader(std::span(bytes).first(63), kLinkTypeUsbLinuxMmapped));
  EXPECT_FALSE(DecodeUsbmonHeader(bytes, 1));  // Ethernet
}

}  // namespace
}  // namespace ostrel::capture
