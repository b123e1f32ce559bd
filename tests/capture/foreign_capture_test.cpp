// Captures made elsewhere: tcpdump, Wireshark or tshark on usbmon, pcap or pcapng, from a host
// of either byte order, other devices' traffic beside the frame's. The frame is found by its
// descriptor, by its reports or by name, and everything else is left out.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/capture_reader.h"
#include "capture/frame_traffic.h"
#include "support/image_files.h"
#include "usbmon_builder.h"
#include "wireshark_tools.h"

namespace ostrel::capture {
namespace {

using ostrel::testing::TempDir;
using testing::FrameReport;
using testing::UsbmonBuilder;

// Its ids show up in refusals in lower-case hex, as "046d:c31c".
DeviceIdentity Keyboard() {
  DeviceIdentity id;
  id.vendorId = 0x046D;
  id.productId = 0xC31C;
  id.collections = {{0x01, 0x06}};
  return id;
}

// The product parameter lets the restarted frame come back with a different identity, 0xFFFF, as a
// second device.
DeviceIdentity Frame(std::uint16_t product = 0x0001) {
  DeviceIdentity id;
  id.vendorId = 0x1101;
  id.productId = product;
  id.releaseNumber = 0x4401;
  id.collections = {{0x01, 0x02}, {0x0D, 0x04}, {0xFF00, 0x01}};
  return id;
}

// A machine's bus 3 with a keyboard, a disk and the frame, which is asked for its identity,
// answers, sends a touch report and a verdict, and is pulled out.
UsbmonBuilder BusWithAFrame(bool frameEnumerated) {
  // Packets come out in the order of these calls. The keyboard is device 2, the bulk device is 4,
  // and the frame is 7, all on bus 3.
  UsbmonBuilder b;
  b.Enumerate(3, 2, Keyboard());
  b.SetConfiguration(3, 2);
  b.In(3, 2, 0x81, {0, 0, 0x04, 0, 0, 0, 0, 0});  // the key "a"
  // Without this enumeration, the frame's SET_CONFIGURATION still goes out, but no descriptors are
  // in the capture.
  if (frameEnumerated) b.Enumerate(3, 7, Frame());
  b.SetConfiguration(3, 7);
  b.InSubmit(3, 7, 0x82);
  b.Bulk(3, 4, 512);
  // This write and the reply on 0x82 below become the kWrite and first kReport events.
  b.Out(3, 7, FrameReport({0xFD, 0xA3, 0x00}), 0x02);
  b.In(3, 7, FrameReport({0xFD, 0xA3, 0x80, 0, 0, 0x44}), 0x82);
  // Sent on endpoint 0x81 rather than 0x82. The test below expects it to be left out of the
  // frame's events.
  b.In(3, 7, 0x81, std::vector<std::uint8_t>(64, 0x02));  // the touch interface's report
  // The two frame reports are expected 254,000 µs apart: this 250,000 µs step plus the time the
  // builder adds for the packets in between.
  b.Step(250'000);
  b.In(3, 7, FrameReport({0xFD, 0xA6, 0x00, 0, 1}), 0x82);
  b.In(3, 2, 0x81, {0, 0, 0, 0, 0, 0, 0, 0});
  // The IN transfer ending with a protocol error is expected to become kUnplug.
  b.InEnd(3, 7, kStatusProtocol, 0x82);
  return b;
}

// Both checks are non-fatal, so after a failure the returned traffic may be empty. named asks for
// one device address instead of letting the extractor find the frame.
FrameTraffic Extract(const std::string& path, std::optional<DeviceAddress> named = {}) {
  CaptureContents contents;
  std::string error;
  EXPECT_TRUE(ReadCaptureFile(path, contents, &error)) << error;
  FrameTraffic t;
  EXPECT_TRUE(ExtractFrameTraffic(contents, named, path, t, &error)) << error;
  return t;
}

// Reduces the traffic to its event kinds, so tests can compare sequences without data or times.
std::vector<ReplayEventKind> Kinds(const FrameTraffic& t) {
  std::vector<ReplayEventKind> kinds;
  for (const ReplayEvent& e : t.events) kinds.push_back(e.kind);
  return kinds;
}

using K = ReplayEventKind;

// Runs once with the frame's enumeration captured and once without it. The vendor id is expected
// in both runs; release number and collections only when descriptors were seen.
TEST(ForeignCapture, TheFrameIsPickedOutOfABusOfOtherDevices) {
  TempDir dir;
  for (const bool enumerated : {true, false}) {
    SCOPED_TRACE(enumerated ? "captured from its arrival" : "captured after it arrived");
    const std::string path = dir.File("bus.pcap");
    ASSERT_TRUE(BusWithAFrame(enumerated).WritePcap(path));
    const FrameTraffic t = Extract(path);
    ASSERT_EQ(t.devices.size(), 1u);
    EXPECT_EQ(t.addresses[0], (DeviceAddress{3, 7}));
    // Only the command interface's reports: the touch interface's 0x02 report is not the
    // frame's hidraw node's.
    EXPECT_EQ(Kinds(t), (std::vector<K>{K::kArrive, K::kOpen, K::kWrite, K::kReport, K::kReport,
                                        K::kUnplug}));
    // Index 5 of the reply {0xFD, 0xA3, 0x80, 0, 0, 0x44} sent on 0x82, so the data is carried
    // through unchanged.
    EXPECT_EQ(t.events[3].data[5], 0x44);
    EXPECT_EQ(t.events[4].timeUs - t.events[3].timeUs, 254'000) << "its captured pace";
    const DeviceIdentity& id = t.devices[0];
    EXPECT_EQ(id.vendorId, 0x1101);
    if (enumerated) {
      EXPECT_EQ(id.productId, 0x0001);
      EXPECT_EQ(id.releaseNumber, 0x4401);
      EXPECT_EQ(id.collections, Frame().collections);
    } else {
      EXPECT_EQ(id.releaseNumber, 0);
      EXPECT_TRUE(id.collections.empty());
    }
    // With no string descriptor, the path is built from bus and device, 3 and 7.
    EXPECT_EQ(id.path, "usb:3.7") << "no string descriptor names it";
  }
}

// The same bus in four other forms must give identical events (kind, data, time and packet index)
// and identical devices.
TEST(ForeignCapture, EveryFormAndByteOrderReadsTheSame) {
  TempDir dir;
  const UsbmonBuilder bus = BusWithAFrame(true);
  const std::string pcap = dir.File("bus.pcap");
  ASSERT_TRUE(bus.WritePcap(pcap));
  const FrameTraffic expected = Extract(pcap);

  const std::string swapped = dir.File("big-endian.pcap");
  ASSERT_TRUE(bus.WriteSwappedPcap(swapped));
  const std::string older = dir.File("usb-linux.pcap");
  // The older link type carries shorter usbmon headers.
  ASSERT_TRUE(bus.WritePcap(older, kLinkTypeUsbLinux));
  const std::string pcapng = dir.File("bus.pcapng");
  auto r = testing::RunTool("editcap", {"-F", "pcapng", pcap, pcapng});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string byTshark = dir.File("tshark.pcapng");
  // tshark rewrites the big-endian pcap. The result is a tshark-written file from a swapped
  // source.
  r = testing::RunTool("tshark", {"-r", swapped, "-w", byTshark});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  for (const std::string& path : {swapped, older, pcapng, byTshark}) {
    SCOPED_TRACE(path);
    const FrameTraffic t = Extract(path);
    ASSERT_EQ(Kinds(t), Kinds(expected));
    for (std::size_t i = 0; i < t.events.size(); ++i) {
      EXPECT_EQ(t.events[i].data, expected.events[i].data) << i;
      EXPECT_EQ(t.events[i].timeUs, expected.events[i].timeUs) << i;
      // Equal packet indexes mean no conversion dropped or reordered a packet.
      EXPECT_EQ(t.events[i].packet, expected.events[i].packet) << i;
    }
    EXPECT_EQ(t.devices, expected.devices);
  }
}

// A write over SET_REPORT must count like an interrupt OUT. The end of the first address and the
// enumeration at a new one must make a second device.
TEST(ForeignCapture, WritesOverTheControlPipeAndARestartedFrameCount) {
  // A frame without an interrupt OUT endpoint, written to by SET_REPORT; restarted into its
  // boot loader, it comes back at another address.
  TempDir dir;
  UsbmonBuilder b;
  b.Enumerate(1, 4, Frame());
  b.InSubmit(1, 4);
  b.SetReport(1, 4, FrameReport({0xFD, 0xA8, 0x00, 0, 0, 1}));
  b.In(1, 4, FrameReport({0xFD, 0xA8, 0x80}));
  // The shutdown status closes the first arrival with kUnplug before the frame appears at 1.5.
  b.InEnd(1, 4, kStatusShutdown);
  b.Step(300'000);
  b.Enumerate(1, 5, Frame(0xFFFF));
  b.InSubmit(1, 5);
  b.Out(1, 5, FrameReport({0xFB, 0xA0, 0xFF}));
  b.In(1, 5, FrameReport({0xFB, 0xFF}));
  const std::string path = dir.File("restart.pcap");
  ASSERT_TRUE(b.WritePcap(path));
  const FrameTraffic t = Extract(path);
  ASSERT_EQ(t.devices.size(), 2u);
  EXPECT_EQ(t.devices[1].productId, 0xFFFF);
  EXPECT_EQ(Kinds(t), (std::vector<K>{K::kArrive, K::kOpen, K::kWrite, K::kReport, K::kUnplug,
                                      K::kArrive, K::kOpen, K::kWrite, K::kReport}));
  EXPECT_EQ(t.events[2].data[1], 0xA8);
  // Counts the SET_REPORT on 1.4 and the OUT on 1.5.
  EXPECT_EQ(t.writes, 2u);
}

// Each case must fail with a one-line error that names what the capture holds. twoFrames has no
// enumeration, so its frames at 1.4 and 2.9 can be recognised only by their reports.
TEST(ForeignCapture, WhatIsNotOneFrameIsRefusedWithWhatItHolds) {
  TempDir dir;
  struct Case {
    const char* name;
    UsbmonBuilder bus;
    std::optional<DeviceAddress> named;
    const char* says;
  };
  UsbmonBuilder keyboardOnly;
  keyboardOnly.Enumerate(2, 3, Keyboard());
  keyboardOnly.In(2, 3, 0x81, {0, 0, 4, 0, 0, 0, 0, 0});
  UsbmonBuilder twoFrames;
  twoFrames.Out(1, 4, FrameReport({0xFD, 0xA3}));
  twoFrames.Out(2, 9, FrameReport({0xFD, 0xA3}));
  twoFrames.In(1, 4, FrameReport({0xFD, 0xA3, 0x80}));
  const Case cases[] = {
      {"another device only", keyboardOnly, {}, "no frame's traffic in it"},
      {"another device only, listed", keyboardOnly, {}, "devices: 2.3 (046d:c31c)"},
      {"two frames at once", twoFrames, {}, "several frames at once (1.4, 2.9)"},
      {"a device it does not hold", twoFrames, DeviceAddress{1, 5}, "no device 1.5 in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("case.pcap");
    ASSERT_TRUE(c.bus.WritePcap(path));
    CaptureContents contents;
    std::string error;
    ASSERT_TRUE(ReadCaptureFile(path, contents, &error)) << error;
    FrameTraffic t;
    EXPECT_FALSE(ExtractFrameTraffic(contents, c.named, path, t, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // Named, one of the two frames is the frame.
  const std::string path = dir.File("two.pcap");
  ASSERT_TRUE(twoFrames.WritePcap(path));
  // Named 2.9 keeps only that device's write. The reply at 1.4 is left out, but arrival and open
  // are still expected first.
  const FrameTraffic t = Extract(path, DeviceAddress{2, 9});
  EXPECT_EQ(Kinds(t), (std::vector<K>{K::kArrive, K::kOpen, K::kWrite}));
}

// Works on bytes in memory. The name "x.pcap" passed in begins every error message.
TEST(CaptureReader, WhatIsNoUsbCaptureIsRefusedInOneLine) {
  TempDir dir;
  auto bytesOf = [&](const UsbmonBuilder& b, int linkType) {
    const std::string path = dir.File("x.pcap");
    EXPECT_TRUE(b.WritePcap(path, linkType));
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  UsbmonBuilder one;
  one.InSubmit(1, 2);  // one packet
  const std::vector<std::uint8_t> good = bytesOf(one, kLinkTypeUsbLinuxMmapped);
  std::vector<std::uint8_t> bogus = good;
  // After the 24-byte file header, bytes 8 to 11 of the 16-byte pcap record header are the first
  // record's captured length. It then claims far more than the file holds, and packet 1 must be
  // refused.
  bogus[24 + 8] = 0xFF;  // a captured length of gigabytes
  bogus[24 + 11] = 0x7F;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // A cut inside the first packet is an error here. By contrast, a cut in a later packet keeps the
  // packets before it.
  const Case cases[] = {
      {"empty", {}, "empty, not a capture"},
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a pcap or pcapng capture"},
      {"cut in its file header", {good.begin(), good.begin() + 10}, "not a pcap or pcapng"},
      {"header only", {good.begin(), good.begin() + 24}, "holds no packets"},
      {"cut in its first packet", {good.begin(), good.end() - 5}, "cut off in its first packet"},
      {"Ethernet", bytesOf(one, 1), "link type 1 (EN10MB) is not USB"},
      {"a record claiming gigabytes", bogus, "packet 1 cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureContents contents;
    std::string error;
    EXPECT_FALSE(ReadCaptureBytes(c.bytes, "x.pcap", contents, &error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // rfind at position 0 returns 0 only if the message begins with the file name and a colon.
    EXPECT_EQ(error.rfind("x.pcap: ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ostrel::capture
