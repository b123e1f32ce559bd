// What the About box and the "Replayed frame" window say of a capture and a replay.
#include "app/capture_texts.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Walks one CaptureStatus through its states. A default status reads as off. With a path set and
// active, the text counts packets, singular at 1 and plural at 1204. Inactive gives the past
// tense. A set error replaces the whole text, with the directory cut from the path.
TEST(CaptureTexts, EveryStateOfACapture) {
  capture::CaptureStatus s;
  EXPECT_EQ(CaptureStatusText(s), "Capture: off");
  s.path = "/home/tech/site-7/run.pcap";
  s.active = true;
  s.packets = 1;
  EXPECT_EQ(CaptureStatusText(s), "Capturing into run.pcap: 1 packet");
  s.packets = 1204;
  EXPECT_EQ(CaptureStatusText(s), "Capturing into run.pcap: 1204 packets");
  s.active = false;
  EXPECT_EQ(CaptureStatusText(s), "Captured 1204 packets into run.pcap");
  s.error =
      "/home/tech/site-7/run.pcap: stopped writing after packet 1204: No space left on device";
  EXPECT_EQ(CaptureStatusText(s),
            "run.pcap: stopped writing after packet 1204: No space left on device");
  // The leading "path: " is expected to be stripped from the message, leaving only the system's
  // reason after "Cannot capture".
  EXPECT_EQ(CaptureProblemText("/x/run.pcap", "/x/run.pcap: Permission denied"),
            "Cannot capture: Permission denied");
  // Only the length is compared with a sample name, so the name may vary between runs as long as
  // it keeps that shape.
  EXPECT_EQ(SuggestedCaptureName().size(), std::string("ostrel-20240131-142501.pcap").size());
}

TEST(CaptureTexts, EveryStateOfAReplay) {
  capture::ReplayProgress p;
  p.file = "/tmp/ci/fw.pcap";
  p.packet = 50;
  p.totalPackets = 200;
  p.requestsMatched = 7;
  p.requests = 20;
  p.present = true;
  struct Case {
    capture::ReplayState state;
    bool present;
    const char* says;
    int percent;
  };
  // The percent is packet 50 of 200, which is 25, in every state except kFinished, which reports
  // 100. A frame that is not present changes the Playing and Waiting texts to say it is off the
  // bus.
  const Case cases[] = {
      {capture::ReplayState::kPlaying, true, "Playing", 25},
      {capture::ReplayState::kPlaying, false, "Playing: the frame is off the bus", 25},
      {capture::ReplayState::kWaiting, true, "Waiting for the tool's next request", 25},
      {capture::ReplayState::kWaiting, false, "Waiting: the frame is off the bus", 25},
      {capture::ReplayState::kFinished, true, "Finished: every request was made", 100},
      {capture::ReplayState::kMismatch, true, "replay fw.pcap: request 8 differs ...", 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    p.state = c.state;
    p.present = c.present;
    // message is filled only for kMismatch. That state's text must be the message verbatim, and it
    // is the only state that sets failed.
    p.message = c.state == capture::ReplayState::kMismatch ? c.says : "";
    const ReplayTexts t = ReplayStatusTexts(p);
    EXPECT_EQ(t.file, "Capture: fw.pcap");
    EXPECT_EQ(t.position, "Packet 50 of 200, request 7 of 20");
    EXPECT_EQ(t.state, c.says);
    EXPECT_EQ(t.failed, c.state == capture::ReplayState::kMismatch);
    EXPECT_EQ(t.percent, c.percent);
  }
  // cutOff adds to the file text the packet where the capture ends, here totalPackets 200.
  p.cutOff = true;
  EXPECT_EQ(ReplayStatusTexts(p).file, "Capture: fw.pcap, cut off after packet 200");
}

}  // namespace
}  // namespace ostrel
