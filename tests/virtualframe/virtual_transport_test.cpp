// The virtual transport behaves as HID does: every handle reads every report, removal ends
// every handle, Cancel wakes a reader.
#include "virtualframe/virtual_transport.h"

#include <gtest/gtest.h>

#include <future>

#include "frame_rig.h"

namespace ostrel::vf::testing {
namespace {

// Tests that the virtual transport acts like HID. The frame is listed and can be opened only at
// its one path, and only while plugged in. Every open handle receives every report. Unplugging
// ends all handles for good, after any reports already queued have been read. Cancel wakes a
// blocked read and keeps every later read cancelled. Each test builds a FrameRig (or a bare frame
// and transport), opens handles, drives the frame with requests or unsolicited sends, and checks
// what each handle reads. kIdentity is the FD A3 00 request; its reply, with byte 2 at 0x80,
// serves as a plain round trip.
const Report kIdentity = Req({0xFD, 0xA3, 0x00});

TEST(VirtualTransport, EnumeratesTheFrameOnlyWhilePresent) {
  FrameRig rig;
  auto entries = rig.transport->Enumerate();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "virtual:frame-1");
  EXPECT_EQ(entries[0].vendorId, 0x1101);
  EXPECT_EQ(entries[0].productId, 0x0001);
  EXPECT_EQ(entries[0].releaseNumber, 0x4401);
  EXPECT_EQ(entries[0].usagePage, 0xFF00);
  EXPECT_EQ(entries[0].usage, 1);
  rig.frame->Unplug();
  EXPECT_TRUE(rig.transport->Enumerate().empty());
  // While unplugged, opening fails with kNotFound, matching the empty enumeration.
  EXPECT_EQ(rig.transport->Open("virtual:frame-1").error, OpenError::kNotFound);
  rig.frame->Replug();
  EXPECT_EQ(rig.transport->Enumerate().size(), 1u);
}

TEST(VirtualTransport, OpenOfAnotherPathIsNotFound) {
  FrameRig rig;
  OpenResult r = rig.transport->Open("virtual:loader-1");
  EXPECT_FALSE(r.handle);
  EXPECT_EQ(r.error, OpenError::kNotFound);
  EXPECT_FALSE(r.message.empty());
}

TEST(VirtualTransport, EveryHandleReadsEveryReport) {
  FrameRig rig;
  auto a = rig.Connect();
  auto b = rig.Connect();
  ASSERT_TRUE(a && b);
  // One write, two handles: both readers must get the same reply, not just the handle that wrote.
  ASSERT_TRUE(a->Handle().Write(kIdentity, 400ms));
  auto ra = a->Next();
  auto rb = b->Next();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(*ra, *rb);
  EXPECT_EQ((*rb)[2], 0x80);
  // Unsolicited reports also fan out to both handles.
  ASSERT_TRUE(rig.frame->SendPenBox({1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(a->Next());
  EXPECT_TRUE(b->Next());
}

// A host that polls for a reply takes it then, from the frame's queue, even when the frame's
// own thread has not come round to sending it; a blocking reader on the same handle is left
// asleep for what the poller takes and woken for what it leaves.
TEST(VirtualTransport, APollingHostTakesItsReplyWhenItFallsDue) {
  FrameRig rig;
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  FaultPlan plan;
  // The 2 ms exchange latency makes the reply fall due later, so the poll loop below must spin,
  // and the elapsed time can be checked against it.
  plan.exchangeLatency = 2ms;
  rig.frame->SetFaultPlan(plan);
  HidHandle& handle = reader->Handle();
  handle.BeginPolling();
  const auto written = std::chrono::steady_clock::now();
  ASSERT_TRUE(handle.Write(kIdentity, 400ms));
  Report polled{};
  std::optional<ReadResult> got;
  // The loop body is empty on purpose: it spins on TryRead until a result comes or kPatience runs
  // out. On timeout `got` stays empty, so the assert fails instead of hanging.
  while (!(got = handle.TryRead(polled)) &&
         std::chrono::steady_clock::now() - written < kPatience) {
  }
  ASSERT_EQ(got, ReadResult::kReport);
  EXPECT_GE(std::chrono::steady_clock::now() - written, 2ms) << "not before its time";
  EXPECT_EQ(polled[1], 0xA3);
  // Pending() at 0 shows the blocking reader was left asleep for the reply the poller took.
  EXPECT_EQ(reader->Pending(), 0u) << "the reply went to the poller only";

  // This report arrives before EndPolling and is not taken by a poll, so the blocking reader must
  // be woken for it afterwards; 0xAC identifies it as the pen box.
  ASSERT_TRUE(rig.frame->SendPenBox({1, 2, 3, 4, 5, 6}));  // comes while it still polls
  handle.EndPolling();
  auto left = reader->Next();
  ASSERT_TRUE(left) << "the blocking reader is woken for what the poller left";
  EXPECT_EQ((*left)[1], 0xAC);
}

TEST(VirtualTransport, RemovalEndsEveryHandleForGood) {
  FrameRig rig;
  auto a = rig.Connect();
  auto b = rig.Connect();
  ASSERT_TRUE(a && b);
  rig.frame->Unplug();
  EXPECT_TRUE(a->WaitGone());
  EXPECT_TRUE(b->WaitGone());
  EXPECT_FALSE(a->Handle().Write(kIdentity, 400ms));
  // The handle of the old plug-in stays gone when the frame comes back.
  rig.frame->Replug();
  // Even after Replug the old handle's write fails; only a fresh Connect reaches the frame again.
  EXPECT_FALSE(a->Handle().Write(kIdentity, 400ms));
  auto c = rig.Connect();
  ASSERT_TRUE(c);
  EXPECT_TRUE(FrameRig::Exchange(*c, kIdentity));
}

TEST(VirtualTransport, ReportsSentBeforeTheRemovalAreStillRead) {
  FrameTimings t = FastTimings();
  t.restartDrop = 0ms;
  FrameRig rig(DefaultProfile(), t);
  auto opened = rig.transport->Open("virtual:frame-1");
  ASSERT_TRUE(opened.handle);
  // FD A8 with last byte 1 is followed by a removal on the bus. The reply queued before it must
  // still be read, and only then does Read return kGone.
  ASSERT_TRUE(opened.handle->Write(Req({0xFD, 0xA8, 0x00, 0, 0, 1}), 400ms));
  ASSERT_TRUE(rig.bus.Next());  // removal
  Report r{};
  EXPECT_EQ(opened.handle->Read(r), ReadResult::kReport);
  EXPECT_EQ(r[1], 0xA8);
  EXPECT_EQ(opened.handle->Read(r), ReadResult::kGone);
}

TEST(VirtualTransport, CancelWakesABlockedReadAndStaysCancelled) {
  FrameRig rig;
  auto opened = rig.transport->Open("virtual:frame-1");
  ASSERT_TRUE(opened.handle);
  HidHandle* handle = opened.handle.get();
  auto read = std::async(std::launch::async, [handle] {
    Report r{};
    return handle->Read(r);
  });
  // A 50 ms timeout here proves the read is really blocked before Cancel is called.
  EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
  handle->Cancel();
  ASSERT_EQ(read.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(read.get(), ReadResult::kCancelled);
  // A report sent after Cancel is still not delivered: the handle stays cancelled.
  ASSERT_TRUE(rig.frame->SendVerdict(1, 0, 0, 1, 2));
  Report r{};
  EXPECT_EQ(handle->Read(r), ReadResult::kCancelled);
}

TEST(VirtualTransport, AHandleMayOutliveItsTransport) {
  auto frame = std::make_shared<VirtualFrame>();
  auto transport = std::make_unique<VirtualTransport>(frame);
  auto opened = transport->Open("virtual:frame-1");
  ASSERT_TRUE(opened.handle);
  // The transport is destroyed before the write, yet the handle still exchanges with the frame,
  // which `frame` keeps alive.
  transport.reset();
  ASSERT_TRUE(opened.handle->Write(kIdentity, 400ms));
  Report r{};
  EXPECT_EQ(opened.handle->Read(r), ReadResult::kReport);
  EXPECT_EQ(r[2], 0x80);
}

TEST(VirtualTransport, DescribesTheProfile) {
  FrameProfile p;
  ASSERT_TRUE(BuiltInProfile("4204", p));
  VirtualTransport t(std::make_shared<VirtualFrame>(p));
  EXPECT_EQ(t.Describe(), "virtual:4204");
}

// Unsolicited reports at the bytes the link's handlers read.
TEST(Unsolicited, ReportsCarryTheirValuesAtTheirBytes) {
  FrameRig rig;
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);

  ASSERT_TRUE(rig.frame->SendPenBox({0, 1, 2, 3, 4, 5}));
  auto pen = reader->Next();
  ASSERT_TRUE(pen);
  // Pen box: FD AC 00, two zero bytes, then the six slot values in order.
  EXPECT_EQ(std::vector<std::uint8_t>(pen->begin(), pen->begin() + 11),
            (std::vector<std::uint8_t>{0xFD, 0xAC, 0x00, 0, 0, 0, 1, 2, 3, 4, 5}));

  HotkeyKeys keys{{{1, 0x11}, {2, 0x22}, {3, 0x33}, {0, 0}}};
  ASSERT_TRUE(rig.frame->SendHotkeyEvent(7, 0x1234, 0x0567, keys));
  auto hot = reader->Next();
  ASSERT_TRUE(hot);
  EXPECT_EQ((*hot)[1], 0xAB);
  EXPECT_EQ((*hot)[2], 0x02);
  EXPECT_EQ((*hot)[4], 0x00);
  EXPECT_EQ((*hot)[6], 7);
  // Hotkey values are little-endian: 0x1234 is sent as 34 12, 0x0567 as 67 05. The four key pairs
  // follow from byte 20.
  EXPECT_EQ(std::vector<std::uint8_t>(hot->begin() + 16, hot->begin() + 28),
            (std::vector<std::uint8_t>{0x34, 0x12, 0x67, 0x05, 1, 0x11, 2, 0x22, 3, 0x33, 0, 0}));

  ASSERT_TRUE(rig.frame->SendHotkeyPosition(3, 0x0102, 0x0304));
  auto pos = reader->Next();
  ASSERT_TRUE(pos);
  // The position report is also little-endian, with 0x0102 as 02 01, after the zero byte 3, 1 at
  // byte 4 and the index.
  EXPECT_EQ(std::vector<std::uint8_t>(pos->begin(), pos->begin() + 10),
            (std::vector<std::uint8_t>{0xFD, 0xAB, 0x02, 0, 1, 3, 0x02, 0x01, 0x04, 0x03}));

  ASSERT_TRUE(rig.frame->SendVerdict(0xFE, 1, 2, 0x0102, 0x0304));
  auto verdict = reader->Next();
  ASSERT_TRUE(verdict);
  // Verdict lamps are big-endian, unlike the hotkey fields: 0x0102 is sent as 01 02.
  EXPECT_EQ(std::vector<std::uint8_t>(verdict->begin(), verdict->begin() + 11),
            (std::vector<std::uint8_t>{0xFD, 0xA6, 0x00, 0, 0xFE, 1, 2, 0x01, 0x02, 0x03, 0x04}));
}

TEST(Unsolicited, OnlyTheApplicationOnTheBusSendsThem) {
  FrameRig rig;
  rig.frame->Unplug();
  EXPECT_FALSE(rig.frame->SendPenBox({}));
  FrameProfile stuck;
  ASSERT_TRUE(BuiltInProfile("bootloader", stuck));
  FrameRig loader(stuck);
  // The bootloader profile is not the application, so it refuses to send.
  EXPECT_FALSE(loader.frame->SendVerdict(0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace ostrel::vf::testing
