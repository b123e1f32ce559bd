// A frame's traffic as another tool records it on a real machine — among a keyboard's and a
// disk's, written over the control pipe, read from a second interface's endpoint, saved by tshark
// as pcapng — replays through the command line as the frame did.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/frame_traffic.h"
#include "cli/cli_fixture.h"
#include "support/test_paths.h"
#include "usbmon_builder.h"
#include "wireshark_tools.h"

namespace ostrel::clitest {
namespace {

using capture::ReplayEventKind;
const std::string kFixtures = ostrel::testing::SourcePath("/tests/capture/fixtures/");

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The traffic of fixture `name` moved onto bus 3 as device 7 among other devices.
capture::testing::UsbmonBuilder OnABusOfOthers(const std::string& name, bool enumerated) {
  capture::CaptureContents contents;
  std::string error;
  EXPECT_TRUE(capture::ReadCaptureFile(kFixtures + name + ".pcap", contents, &error)) << error;
  capture::FrameTraffic frame;
  EXPECT_TRUE(capture::ExtractFrameTraffic(contents, {}, name, frame, &error)) << error;
  capture::DeviceIdentity keyboard;
  keyboard.vendorId = 0x046D;
  keyboard.productId = 0xC31C;
  keyboard.collections = {{0x01, 0x06}};
  capture::testing::UsbmonBuilder b;
  b.Enumerate(3, 2, keyboard);
  if (enumerated && !frame.devices.empty()) b.Enumerate(3, 7, frame.devices[0]);
  int n = 0;
  for (const capture::ReplayEvent& e : frame.events) {
    if (++n % 4 == 0) b.In(3, 2, 0x81, {0, 0, 4, 0, 0, 0, 0, 0});
    if (n % 5 == 0) b.Bulk(3, 4, 512);
    switch (e.kind) {
      case ReplayEventKind::kOpen:
        b.InSubmit(3, 7, 0x82);
        break;
      case ReplayEventKind::kWrite:
        b.SetReport(3, 7, e.data);
        break;
      case ReplayEventKind::kReport:
        b.In(3, 7, e.data, 0x82);
        break;
      case ReplayEventKind::kClose:
        b.InEnd(3, 7, capture::kStatusKilled, 0x82);
        break;
      default:
        break;
    }
  }
  return b;
}

class ForeignReplayTest : public CliTest {};

TEST_F(ForeignReplayTest, AMachinesCaptureReplaysAsTheFrameDid) {
  for (const bool enumerated : {true, false}) {
    SCOPED_TRACE(enumerated ? "captured from the frame's arrival" : "captured after it");
    const std::string pcap = Path("machine.pcap");
    ASSERT_TRUE(OnABusOfOthers("info", enumerated).WritePcap(pcap));
    const std::string pcapng = Path("machine.pcapng");
    const ChildResult saved = capture::testing::RunTool("tshark", {"-r", pcap, "-w", pcapng});
    ASSERT_EQ(saved.exitCode, 0) << Show(saved);
    for (const std::string& where :
         {"replay:" + pcapng, "replay:" + pcapng + "?device=3.7", "replay:" + pcap}) {
      SCOPED_TRACE(where);
      const ChildResult r = Ostrel({"--frame", where, "info"});
      EXPECT_EQ(r.exitCode, 0) << Show(r);
      EXPECT_EQ(r.out, Contents(kFixtures + "info.out"));
      EXPECT_EQ(r.err, "");
    }
    // Named, the keyboard is played, and the link finds no frame in it, as on the machine.
    const ChildResult keyboard = Ostrel({"--frame", "replay:" + pcapng + "?device=3.2", "info"});
    EXPECT_EQ(keyboard.exitCode, 1) << Show(keyboard);
    EXPECT_NE(keyboard.err.find("no frame answered: no device (40)"), std::string::npos)
        << Show(keyboard);
  }
}

}  // namespace
}  // namespace ostrel::clitest
