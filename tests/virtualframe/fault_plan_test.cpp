// Each injected fault does what it says, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "frame_rig.h"

namespace ostrel::vf::testing {
namespace {

// The replies expected below set bit 7 of byte 2 and keep byte 1: identity gives 0xA3/0x80, model
// 0xA3/0x81, lamps 0xA5/0x80.
const Report kIdentity = Req({0xFD, 0xA3, 0x00});
const Report kModel = Req({0xFD, 0xA3, 0x01});
const Report kLamps = Req({0xFD, 0xA5, 0x00});

// Each test starts with a rig and a connected reader. Write only sends a request, so a test can
// then read or miss replies itself through reader->Next.
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader = rig.Connect();
    ASSERT_TRUE(reader);
  }
  bool Write(const Report& q) { return reader->Handle().Write(q, 400ms); }

  FrameRig rig;
  std::unique_ptr<HandleReader> reader;
};

// Request numbers in a plan start at 1: {2} drops only the second reply, and the third gets a
// normal identity reply.
TEST_F(FaultTest, DropsTheReplyOfTheNthRequestOnly) {
  FaultPlan plan;
  plan.dropReplies = {2};
  rig.frame->SetFaultPlan(plan);
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  EXPECT_FALSE(FrameRig::Exchange(*reader, kIdentity, kQuiet));
  auto third = FrameRig::Exchange(*reader, kIdentity);
  ASSERT_TRUE(third);
  EXPECT_EQ((*third)[2], 0x80);
}

TEST_F(FaultTest, ADroppedReplyStillLetsTheRequestTakeEffect) {
  FaultPlan plan;
  plan.dropReplies = {1};
  rig.frame->SetFaultPlan(plan);
  // The mode write (value 3) loses its reply, yet reading the mode back gives 3.
  ASSERT_TRUE(Write(Req({0xFD, 0xA4, 0x00, 0, 0, 3, 1})));
  EXPECT_FALSE(reader->Next(kQuiet));
  auto mode = FrameRig::Exchange(*reader, Req({0xFD, 0xA4, 0x04}));
  ASSERT_TRUE(mode);
  EXPECT_EQ((*mode)[5], 3);
}

// The two exchanges before SetFaultPlan are not counted, so {1} hits the third request overall,
// and RequestCount gives 2 since the plan was set.
TEST_F(FaultTest, RequestsAreCountedFromWhenThePlanIsSet) {
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  FaultPlan plan;
  plan.dropReplies = {1};
  rig.frame->SetFaultPlan(plan);
  EXPECT_FALSE(FrameRig::Exchange(*reader, kIdentity, kQuiet));
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  EXPECT_EQ(rig.frame->RequestCount(), 2u);
}

// Counts the reports the frame sends; without a delay they are sent within HandleRequest.
class ReportCounter : public FrameListener {
 public:
  void OnReport(const Report&) override { ++count; }
  void OnBusChange(bool, const HidDeviceEntry&) override {}
  std::atomic<int> count{0};
};

// Drives a VirtualFrame directly, with no transport. A request counts as answered if the counter
// went up during HandleRequest. The counter is declared after the frame, so it would be destroyed
// first; it is removed from the frame before that happens.
std::vector<bool> AnsweredPattern(std::uint32_t seed, int requests) {
  VirtualFrame frame;
  ReportCounter counter;
  frame.AddListener(&counter);
  FaultPlan plan;
  plan.dropProbability = 0.5;
  plan.seed = seed;
  frame.SetFaultPlan(plan);
  std::vector<bool> answered;
  for (int i = 0; i < requests; ++i) {
    int before = counter.count;
    EXPECT_TRUE(frame.HandleRequest(kIdentity));
    answered.push_back(counter.count > before);
  }
  frame.RemoveListener(&counter);
  return answered;
}

// 400 requests at a share of 0.5 should answer about 200, and the test accepts 101 to 299. The
// same seed must repeat the pattern exactly, and another seed must change it.
TEST(DropProbability, LosesAboutThatShareAndRepeatsWithTheSeed) {
  std::vector<bool> a = AnsweredPattern(7, 400);
  auto answered = std::count(a.begin(), a.end(), true);
  EXPECT_GT(answered, 100);
  EXPECT_LT(answered, 300);
  EXPECT_EQ(a, AnsweredPattern(7, 400));
  EXPECT_NE(a, AnsweredPattern(8, 400));
}

TEST_F(FaultTest, LateReplyComesAfterItsDelay) {
  FaultPlan plan;
  plan.lateReplies = {1};
  plan.lateBy = 200ms;
  rig.frame->SetFaultPlan(plan);
  // The time is taken before the write, so the measured wait includes the whole 200 ms delay.
  const auto written = std::chrono::steady_clock::now();
  ASSERT_TRUE(Write(kIdentity));
  auto r = reader->Next();
  ASSERT_TRUE(r);
  EXPECT_GE(std::chrono::steady_clock::now() - written, 200ms);
  EXPECT_EQ((*r)[2], 0x80);
  // The next request is answered at once again.
  EXPECT_TRUE(FrameRig::Exchange(*reader, kModel));
}

// The late reply is due 100 ms after a request made before the unplug. The new connection hears
// nothing for 300 ms, so the reply went away with the plug-in that owed it.
TEST_F(FaultTest, LateReplyOfAPlugInThatLeftIsLost) {
  FaultPlan plan;
  plan.lateReplies = {1};
  plan.lateBy = 100ms;
  rig.frame->SetFaultPlan(plan);
  ASSERT_TRUE(Write(kIdentity));
  rig.frame->Unplug();
  rig.frame->Replug();
  auto fresh = rig.Connect();
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->Next(300ms));
}

// Both copies come back to back and are identical, and nothing else follows.
TEST_F(FaultTest, DuplicateReplyIsSentTwice) {
  FaultPlan plan;
  plan.duplicateReplies = {1};
  rig.frame->SetFaultPlan(plan);
  ASSERT_TRUE(Write(kModel));
  auto a = reader->Next();
  auto b = reader->Next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)[2], 0x81);
  EXPECT_FALSE(reader->Next(kQuiet));
}

// The copy of a lingering duplicate is held up on the way: it arrives while the next request
// waits, just ahead of that request's own reply.
TEST_F(FaultTest, LingeringDuplicateComesAheadOfTheNextReply) {
  FaultPlan plan;
  plan.duplicateReplies = {1};
  plan.lingeringDuplicates = true;
  rig.frame->SetFaultPlan(plan);
  ASSERT_TRUE(Write(kModel));
  auto first = reader->Next();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)[2], 0x81);
  EXPECT_FALSE(reader->Next(kQuiet)) << "the copy waits for the next exchange";
  ASSERT_TRUE(Write(kIdentity));
  auto copy = reader->Next();
  auto own = reader->Next();
  ASSERT_TRUE(copy && own);
  EXPECT_EQ(*copy, *first);
  EXPECT_EQ((*own)[1], 0xA3);
  EXPECT_EQ((*own)[2], 0x80);
  EXPECT_FALSE(reader->Next(kQuiet));
}

// Only byte 1 is changed. Putting 0xA3 back makes the corrupt reply equal to the clean one taken
// before the plan was set.
TEST_F(FaultTest, CorruptReplyHasAWrongCommandByte) {
  auto clean = FrameRig::Exchange(*reader, kIdentity);
  ASSERT_TRUE(clean);
  FaultPlan plan;
  plan.corruptReplies = {1};
  rig.frame->SetFaultPlan(plan);
  auto bad = FrameRig::Exchange(*reader, kIdentity);
  ASSERT_TRUE(bad);
  EXPECT_NE((*bad)[1], 0xA3);
  // Not mistaken for an unsolicited report either.
  EXPECT_NE((*bad)[1], 0xAB);
  EXPECT_NE((*bad)[1], 0xAC);
  EXPECT_NE((*bad)[1], 0xA6);
  Report rest = *bad;
  rest[1] = 0xA3;
  EXPECT_EQ(rest, *clean);
}

// A refusal has no effect: the frame says "not done" and keeps what it had.
TEST_F(FaultTest, NotDoneRefusesTheNthRequest) {
  FaultPlan plan;
  plan.notDoneReplies = {1};
  rig.frame->SetFaultPlan(plan);
  // A rotation write of 3, refused by the plan. The reply is exactly the three-byte report FD A7
  // 02, and the running rotation does not become 3.
  auto refused = FrameRig::Exchange(*reader, Req({0xFD, 0xA7, 0x00, 0x02, 0, 3}));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, Req({0xFD, 0xA7, 0x02}));
  EXPECT_NE(rig.frame->Running().rotation, 3);
  auto next = FrameRig::Exchange(*reader, kIdentity);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[2], 0x80);
}

// From the second request on, no reply comes at all, but the frame stays on the bus.
TEST_F(FaultTest, SilentFromTheNthRequestOn) {
  FaultPlan plan;
  plan.silentFrom = 2;
  rig.frame->SetFaultPlan(plan);
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  EXPECT_FALSE(FrameRig::Exchange(*reader, kIdentity, kQuiet));
  EXPECT_FALSE(FrameRig::Exchange(*reader, kModel, kQuiet));
  EXPECT_TRUE(rig.frame->Present()) << "silent, not gone";
}

// Another program's reply, a zone of the frame's table, comes just ahead of the own one.
TEST_F(FaultTest, ForeignReplyComesAheadOfTheNthReply) {
  FaultPlan plan;
  plan.foreignReplies = {7};
  rig.frame->SetFaultPlan(plan);
  // Six ordinary exchanges, so the model request that follows is the seventh.
  for (int i = 1; i < 7; ++i) ASSERT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  ASSERT_TRUE(Write(kModel));
  auto foreign = reader->Next();
  auto own = reader->Next();
  ASSERT_TRUE(foreign && own);
  EXPECT_EQ((*foreign)[1], 0xAB);
  EXPECT_EQ((*foreign)[2], 0x81);
  EXPECT_EQ((*foreign)[5], 7) << "zone 7 for request 7";
  EXPECT_EQ((*own)[1], 0xA3);
  EXPECT_FALSE(reader->Next(kQuiet));
}

TEST_F(FaultTest, UnplugAtTheNthRequest) {
  FaultPlan plan;
  plan.unplugAtRequest = 2;
  rig.frame->SetFaultPlan(plan);
  EXPECT_TRUE(FrameRig::Exchange(*reader, kIdentity));
  // The second request is sent, and then the device leaves. The handle closes, enumeration is
  // empty, and later writes fail.
  ASSERT_TRUE(Write(kIdentity));
  EXPECT_TRUE(reader->WaitGone());
  EXPECT_FALSE(rig.frame->Present());
  EXPECT_TRUE(rig.transport->Enumerate().empty());
  EXPECT_FALSE(Write(kIdentity));
  // Exactly one bus event follows, saying the device is gone, and no more come within 100 ms.
  auto e = rig.bus.Next();
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->present);
  // It stays off the bus until plugged in again.
  EXPECT_FALSE(rig.bus.Next(100ms));
}

TEST_F(FaultTest, UnplugThenReplugAfterADelay) {
  FaultPlan plan;
  plan.unplugAtRequest = 1;
  plan.replugAfter = 20ms;
  rig.frame->SetFaultPlan(plan);
  // The first request unplugs the frame; after 20 ms it is back and can be connected to and asked
  // again.
  ASSERT_TRUE(Write(kIdentity));
  EXPECT_TRUE(reader->WaitGone());
  ASSERT_TRUE(rig.WaitArrival(0x0001));
  auto again = rig.Connect();
  ASSERT_TRUE(again);
  EXPECT_TRUE(FrameRig::Exchange(*again, kIdentity));
}

TEST_F(FaultTest, LatencyKeepsRepliesInRequestOrder) {
  FaultPlan plan;
  plan.exchangeLatency = 2ms;
  rig.frame->SetFaultPlan(plan);
  // All three requests are queued before any reply is read. With 2 ms latency each, the replies
  // still come back in the order the requests were sent.
  for (const Report& q : {kIdentity, kModel, kLamps}) ASSERT_TRUE(Write(q));
  std::vector<std::uint8_t> groups;
  for (int i = 0; i < 3; ++i) {
    auto r = reader->Next();
    ASSERT_TRUE(r);
    groups.push_back((*r)[1]);
    groups.push_back((*r)[2]);
  }
  EXPECT_EQ(groups, (std::vector<std::uint8_t>{0xA3, 0x80, 0xA3, 0x81, 0xA5, 0x80}));
}

TEST(FaultDuringTransfer, UnplugAtBlockLosesTheImageAndKeepsTheLoader) {
  // The frame starts in its loader, so the blocks below go to the loader.
  FrameProfile stuck;
  ASSERT_TRUE(BuiltInProfile("bootloader", stuck));
  FrameRig rig(stuck);
  auto loader = rig.Connect();
  ASSERT_TRUE(loader);
  FaultPlan plan;
  plan.unplugAtBlock = 3;
  rig.frame->SetFaultPlan(plan);

  Report header = Req({0xFB, 0xA0, 0x01});
  header[32] = 0xAA;
  header[34] = 1;  // 256 bytes, five blocks, key 0
  ASSERT_TRUE(FrameRig::Exchange(*loader, header));
  // Blocks 0 to 2 each answer 0x82. Block 3 is where the plan unplugs the frame, so it is only
  // written, with no reply expected.
  for (std::uint8_t i = 0; i < 3; ++i) {
    Report block = Req({0xFB, 0xA0, 0x02, 0, 0, i, 56});
    auto r = FrameRig::Exchange(*loader, block);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[2], 0x82);
  }
  ASSERT_TRUE(loader->Handle().Write(Req({0xFB, 0xA0, 0x02, 0, 0, 3, 56}), 400ms));
  EXPECT_TRUE(loader->WaitGone());
  EXPECT_FALSE(rig.frame->Present());

  // The transfer is recorded as failed, with three blocks received and a reason naming block 3.
  // After Replug the frame is still in its loader.
  TransferReport t = rig.frame->LastTransfer();
  EXPECT_EQ(t.outcome, TransferReport::Outcome::kFailed);
  EXPECT_EQ(t.blocksReceived, 3u);
  EXPECT_NE(t.reason.find("block 3"), std::string::npos) << t.reason;

  rig.frame->Replug();
  EXPECT_EQ(rig.frame->Mode(), FrameMode::kBootLoader);
}

}  // namespace
}  // namespace ostrel::vf::testing
