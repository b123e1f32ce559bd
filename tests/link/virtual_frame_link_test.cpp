// The link and the command layer against the virtual frame, with injected faults.
#include <gtest/gtest.h>

#include "link/boot_loader.h"
#include "link/commands.h"
#include "link/device_info.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "support/image_files.h"
#include "support/virtual_rig.h"
#include "support/wait_for.h"

namespace ostrel {
namespace {

using testing::VirtualRig;

// Each profile gets its own rig. A version of -1 marks the profiles whose version number and
// factory-time text go unchecked. The cache, lamp counts, board sums, layout flag and device path
// are checked for all five.
TEST(VirtualFrameLink, DeviceInformationOfEachProfile) {
  struct Case {
    const char* profile;
    int version;
    bool factoryTime;
  };
  for (const Case c :
       {Case{"4401", 4401, true}, Case{"4099", 4099, false}, Case{"4204", 4204, false},
        Case{"two-digit", -1, false}, Case{"extended", -1, false}}) {
    VirtualRig rig(c.profile);
    DeviceInfo info;
    ASSERT_EQ(QueryDeviceInfo(*rig.device, info), kOk) << c.profile;
    // Only the three numeric profiles compare VersionNumber. Of these, only "4401" must report a
    // non-empty factory time; "4099" and "4204" must leave it empty.
    if (c.version > 0) {
      EXPECT_EQ(VersionNumber(info), c.version);
      EXPECT_EQ(!info.factoryTimeText.empty(), c.factoryTime) << c.profile;
    }
    // The device's Info() must equal what the query filled in, so the query stores the whole
    // record on the device as well as in the out parameter.
    EXPECT_EQ(rig.device->Info(), info) << "the cache holds the complete record";
    const vf::FrameProfile p = rig.frame->Running();
    EXPECT_EQ(info.xLampCount, p.xLampCount) << c.profile;
    EXPECT_EQ(info.yLampCount, p.yLampCount) << c.profile;
    int xSum = 0;
    // The per-board counts must add up to the running profile's xLampCount, so no board is dropped
    // or counted twice.
    for (int b : info.xBoards) xSum += b;
    EXPECT_EQ(xSum, p.xLampCount) << c.profile << ": boards add up to the lamp total";
    // Only the "extended" profile sets extendedLayout. The profile is compared as a std::string
    // because c.profile is a const char*.
    EXPECT_EQ(info.extendedLayout, std::string(c.profile) == "extended");
    EXPECT_EQ(info.devicePath, rig.link->Identity().devicePath);
  }
}

TEST(VirtualFrameLink, LostReplyIsRetriedOnce) {
  VirtualRig rig;
  vf::FaultPlan plan;
  // Requests are numbered from 1. Dropping only the reply to request 1 makes the link send once
  // more, so the frame counts 2 requests and the link stays open.
  plan.dropReplies = {1};
  rig.frame->SetFaultPlan(plan);
  int rotation = -1;
  EXPECT_EQ(GetRotation(*rig.device, rotation), kOk);
  EXPECT_EQ(rig.frame->RequestCount(), 2u);
  EXPECT_TRUE(rig.link->IsOpen());

  // Expecting 2 again relies on SetFaultPlan restarting the frame's request count. This time the
  // reply to both the first try and the retry is lost.
  plan.dropReplies = {1, 2};
  rig.frame->SetFaultPlan(plan);
  EXPECT_EQ(GetRotation(*rig.device, rotation), ERR_NO_REPLY);
  EXPECT_EQ(rig.frame->RequestCount(), 2u) << "tried twice, not more";
  EXPECT_FALSE(rig.link->IsOpen());
  // Only requests 1 and 2 are in the drop list, so this third request gets its reply even though
  // the link was closed after the failure.
  EXPECT_EQ(GetRotation(*rig.device, rotation), kOk) << "the next request finds the frame again";
}

TEST(VirtualFrameLink, DuplicateAndCorruptRepliesNeverAnswerTheWrongRequest) {
  VirtualRig rig;
  DeviceInfo reference;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, reference), kOk);
  vf::FaultPlan plan;
  // The reply to each of the first five requests arrives twice. The second query must equal the
  // reference, so no stray copy may be taken as the answer to a later request.
  plan.duplicateReplies = {1, 2, 3, 4, 5};
  rig.frame->SetFaultPlan(plan);
  DeviceInfo again;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, again), kOk);
  EXPECT_EQ(again, reference);

  // A reply to nothing this link asked cannot be told from another program's: the request
  // fails rather than guess, and the next one works.
  plan = {};
  // Resetting the plan first clears the duplicates, so only the corrupt reply to request 1 is in
  // play.
  plan.corruptReplies = {1};
  rig.frame->SetFaultPlan(plan);
  EXPECT_EQ(QueryDeviceInfo(*rig.device, again), ERR_OTHER_PROGRAM);
  EXPECT_EQ(QueryDeviceInfo(*rig.device, again), kOk);
  EXPECT_EQ(again, reference);
}

// A lamp block's reply whose copy comes a little late must not answer the next block of the
// axis: every block carries the values of the lamps it asked for, or none.
TEST(VirtualFrameLink, LingeringLampBlockCopyDoesNotAnswerTheNextBlock) {
  VirtualRig rig;
  // With no signal noise, reading the same block twice gives the same values, so the clean replies
  // can serve as the expected ones.
  rig.frame->SetSignalNoise(0);
  auto block = [](int first) {
    // X values in the Middle scan: channel 2, scan code 3.
    Report q = MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 0, 0, 55, 0, 3});
    // The first lamp index is stored little-endian in bytes 6 and 7. For example, 110 gives
    // q[6]=110, q[7]=0, and 300 would give q[6]=44, q[7]=1.
    q[6] = static_cast<std::uint8_t>(first & 0xFF);
    q[7] = static_cast<std::uint8_t>(first >> 8);
    return q;
  };
  std::vector<Report> clean;
  // The four first-lamp indices step by 55. Each reply is kept in order as the expected answer for
  // the same block later.
  for (int first : {0, 55, 110, 165}) {
    Report reply{};
    ASSERT_EQ(rig.link->Request(block(first), reply, 100), kOk);
    clean.push_back(reply);
  }
  ASSERT_NE(clean[0], clean[1]) << "blocks that cannot be told apart prove nothing";

  vf::FaultPlan plan;
  plan.duplicateReplies = {1, 2, 3, 4};
  // Lingering copies arrive late enough that one can still be pending when the next block's
  // request goes out. That is exactly the case the comparison below must survive.
  plan.lingeringDuplicates = true;
  rig.frame->SetFaultPlan(plan);
  int first = 0;
  for (const Report& expected : clean) {
    Report reply{};
    ASSERT_EQ(rig.link->Request(block(first), reply, 100), kOk) << first;
    EXPECT_EQ(reply, expected) << "the block of lamp " << first;
    first += 55;
  }
}

TEST(VirtualFrameLink, LateReplyIsNotTakenForTheNextRequest) {
  VirtualRig rig;
  vf::FaultPlan plan;
  // Far later than both tries wait; the frame sends replies in the order they fall due, so
  // both late ones come while the third request, whose reply is late too, still waits.
  plan.lateReplies = {1, 2, 3};
  // A 50 ms wait on each of the two tries is far shorter than 1000 ms. The first call therefore
  // fails with both of its replies (1 and 2) still in flight.
  plan.lateBy = std::chrono::milliseconds(1000);
  rig.frame->SetFaultPlan(plan);
  Report reply{};
  EXPECT_EQ(rig.link->Request(MakeReport({0xFD, 0xA7, 0x02}), reply, 50), ERR_NO_REPLY);
  // The long wait lets the late reply to request 3 arrive. Replies 1 and 2 come before it and must
  // be skipped. Checking reply[1] against the request's second byte shows the accepted reply
  // belongs to this request.
  ASSERT_EQ(rig.link->Request(MakeReport({0xFD, 0xA3, 0x00}), reply, 10000), kOk);
  EXPECT_EQ(reply[1], 0xA3);
  EXPECT_EQ(reply[2], 0x80);
  DeviceInfo info;
  // A normal query afterwards shows the link is still in step with the frame.
  EXPECT_EQ(QueryDeviceInfo(*rig.device, info), kOk);
  EXPECT_EQ(info.versionText, "4401");
}

TEST(VirtualFrameLink, UnplugAtARequestGivesALinkErrorAndReplugRecovers) {
  VirtualRig rig;
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, info), kOk);
  vf::FaultPlan plan;
  plan.unplugAtRequest = 2;
  rig.frame->SetFaultPlan(plan);
  const int r = QueryDeviceInfo(*rig.device, info);
  // Which error comes back depends on whether the unplug hits the write or the wait for the reply.
  // Either way the query fails.
  EXPECT_TRUE(r == ERR_WRITE || r == ERR_NO_REPLY) << r;
  // Until Replug the frame is absent, so the next query fails with ERR_NO_DEVICE rather than a
  // link error.
  EXPECT_EQ(QueryDeviceInfo(*rig.device, info), ERR_NO_DEVICE);
  rig.frame->Replug();
  EXPECT_EQ(QueryDeviceInfo(*rig.device, info), kOk);
}

TEST(VirtualFrameLink, UnplugDuringTransferFailsAndALaterUpdateSucceeds) {
  VirtualRig rig("bootloader");
  CBootLoader& loader = *rig.loader;
  testing::TempDir dir;
  mkimage::ImageOptions o;
  o.release = 0x1809;
  o.version = 4402;
  const std::string image = testing::WriteImage(dir, "fw.bin", o);

  ASSERT_EQ(loader.QueryLoaderPresence(), kOk);
  ASSERT_EQ(loader.ReadLoaderIdentity(), kOk);
  LoaderIdentity id;
  loader.TakeIdentity(id);
  EXPECT_EQ(id.productId, 0xFFFF);
  EXPECT_EQ(id.expected.sizes[0], 262144);

  vf::FaultPlan plan;
  // The frame unplugs at block 100 and comes back 20 ms later. The transfer must fail short of 100
  // percent while the frame stays in boot-loader mode, so a new attempt is possible.
  plan.unplugAtBlock = 100;
  plan.replugAfter = std::chrono::milliseconds(20);
  rig.frame->SetFaultPlan(plan);
  ASSERT_EQ(loader.SendImageHeader(image), kOk);
  const int r = loader.SendImage(image, 0);
  EXPECT_TRUE(r == ERR_WRITE || r == ERR_NO_REPLY) << r;
  EXPECT_LT(loader.Progress(), 100.0f);
  EXPECT_EQ(rig.frame->Mode(), vf::FrameMode::kBootLoader);

  // WaitFor polls until the frame reports itself present again.
  ASSERT_TRUE(testing::WaitFor([&] { return rig.frame->Present(); })) << "plugged in again";
  // The plan is cleared before the retry so that block 100 does not unplug the frame a second
  // time.
  rig.frame->SetFaultPlan({});
  // The retry repeats the whole sequence from ReadLoaderIdentity on, against the replugged frame.
  ASSERT_EQ(loader.ReadLoaderIdentity(), kOk);
  ASSERT_EQ(loader.SendImageHeader(image), kOk);
  ASSERT_EQ(loader.SendImage(image, 0), kOk);
  EXPECT_EQ(loader.Progress(), 100.0f);
  EXPECT_EQ(rig.frame->LastTransfer().outcome, vf::TransferReport::Outcome::kAccepted);
}

// With a frame that takes its time per exchange the requester sleeps until a block's reply is
// about due and takes it itself; every block still arrives once and in order, and the image
// is taken whole.
TEST(VirtualFrameLink, TransferToAFrameThatTakesItsTimeArrivesWhole) {
  vf::FrameProfile p = testing::NamedProfile("bootloader");
  p.loaderRelease = 0x1305;  // 53,248 bytes: 947 blocks
  VirtualRig rig(p);
  testing::TempDir dir;
  mkimage::ImageOptions o;
  o.release = 0x1305;
  o.version = 4402;
  const std::string image = testing::WriteImage(dir, "fw.bin", o);
  CBootLoader& loader = *rig.loader;
  ASSERT_EQ(loader.ReadLoaderIdentity(), kOk);
  LoaderIdentity id;
  loader.TakeIdentity(id);
  vf::FaultPlan plan;
  // Each exchange on the frame now takes 400 microseconds.
  plan.exchangeLatency = std::chrono::microseconds(400);
  rig.frame->SetFaultPlan(plan);
  ASSERT_EQ(loader.SendImageHeader(image), kOk);
  ASSERT_EQ(loader.SendImage(image, 0), kOk);
  EXPECT_EQ(loader.Progress(), 100.0f);
  const vf::TransferReport t = rig.frame->LastTransfer();
  EXPECT_EQ(t.outcome, vf::TransferReport::Outcome::kAccepted) << t.reason;
  EXPECT_EQ(t.blocksReceived, 947u);
  // 947 blocks plus the header and the end give 949 requests. So no block was sent twice, and
  // sleeping for replies added no requests.
  EXPECT_EQ(rig.frame->RequestCount(), 947u + 2u) << "the header, each block once, the end";
}

TEST(VirtualFrameLink, UnsolicitedReportsReachTheHandlersEndToEnd) {
  VirtualRig rig;
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, info), kOk);  // opens the device
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> pen;
  std::vector<int> verdict;
  // The handlers are called off the test thread. They publish under the mutex and notify, and the
  // test waits on the condition variable below.
  rig.link->SetPenBoxHandler([&](int a, int b, int c, int d, int e, int f) {
    std::lock_guard l(m);
    pen = {a, b, c, d, e, f};
    cv.notify_all();
  });
  rig.link->SetSignalStatusHandler([&](int a, int b, int c, int d, int e) {
    std::lock_guard l(m);
    verdict = {a, b, c, d, e};
    cv.notify_all();
  });
  ASSERT_TRUE(rig.frame->SendPenBox({0, 1, 0, 1, 0, 1}));
  ASSERT_TRUE(rig.frame->SendVerdict(2, 1, 0, 0x0102, 0x0304));
  std::unique_lock l(m);
  ASSERT_TRUE(
      cv.wait_for(l, std::chrono::seconds(2), [&] { return !pen.empty() && !verdict.empty(); }));
  // The pen box sent as {0, 1, 0, 1, 0, 1} arrives with each value one higher.
  EXPECT_EQ(pen, (std::vector<int>{1, 2, 1, 2, 1, 2}));
  // The last two verdict values arrive unchanged.
  EXPECT_EQ(verdict[3], 0x0102);
  EXPECT_EQ(verdict[4], 0x0304);
}

}  // namespace
}  // namespace ostrel
