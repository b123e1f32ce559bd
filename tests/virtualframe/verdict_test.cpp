// The frame's verdict on its lamps: polled, sent unasked and on a beat, following the lamps as
// they break and mend; and the pen-box slots.
#include <gtest/gtest.h>

#include <cctype>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/device_info.h"
#include "link/errors.h"
#include "signal_reads.h"
#include "support/virtual_rig.h"
#include "virtualframe/lamp_signals.h"

namespace ostrel::vf::testing {
namespace {

using ostrel::testing::VirtualRig;

const Report kPoll = Req({0xFD, 0xA6, 0x02});

bool IsVerdictReport(const Report& r) {
  return r[0] == 0xFD && r[1] == 0xA6 && r[2] == 0x00;
}

// The five values where the poll reply and the unsolicited report both carry them.
FrameVerdict VerdictIn(const Report& r) {
  return {.code = static_cast<std::int8_t>(r[4]),
          .axis = r[5],
          .side = r[6],
          .firstLamp = static_cast<std::uint16_t>(Be16(r, 7)),
          .lastLamp = static_cast<std::uint16_t>(Be16(r, 9))};
}

struct ProfileVerdict {
  const char* profile;
  FrameVerdict verdict;
};

void PrintTo(const ProfileVerdict& c, std::ostream* os) {
  *os << c.profile;
}

class BuiltInVerdict : public ::testing::TestWithParam<ProfileVerdict> {};

TEST_P(BuiltInVerdict, PolledAndSentUnaskedAlike) {
  FrameProfile p;
  ASSERT_TRUE(BuiltInProfile(GetParam().profile, p));
  FrameRig rig(p);
  auto reader = rig.Connect();
  ASSERT_TRUE(reader);
  Report poll = Ask(*reader, kPoll);
  EXPECT_EQ(poll[1], 0xA6);
  EXPECT_EQ(poll[2], 0x82);
  EXPECT_EQ(VerdictIn(poll), GetParam().verdict);
  EXPECT_EQ(rig.frame->Verdict(), GetParam().verdict);

  ASSERT_TRUE(rig.frame->SendCurrentVerdict());
  auto sent = reader->Next();
  ASSERT_TRUE(sent);
  EXPECT_TRUE(IsVerdictReport(*sent));
  EXPECT_EQ(VerdictIn(*sent), GetParam().verdict);
}

const ProfileVerdict kProfileVerdicts[] = {
    {"4401", {}},
    {"dead-range", {.code = 1, .axis = 0, .side = 1, .firstLamp = 68, .lastLamp = 72}},
    // Weak but above the frame's own threshold: the frame passes them.
    {"weak-tq65", {}},
    {"blocked-y", {.code = 3, .axis = 1}},
    {"channel-2", {.code = 6}},
};

INSTANTIATE_TEST_SUITE_P(Profiles, BuiltInVerdict, ::testing::ValuesIn(kProfileVerdicts),
                         [](const auto& tp) {
                           std::string name = tp.param.profile;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return "p" + name;
                         });

class VerdictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader = rig.Connect();
    ASSERT_TRUE(reader);
  }
  FrameVerdict Poll() { return VerdictIn(Ask(*reader, kPoll)); }

  FrameRig rig;
  std::unique_ptr<HandleReader> reader;
};

TEST_F(VerdictTest, FollowsTheLampsAsTheyBreakAndMend) {
  EXPECT_EQ(Poll(), FrameVerdict{});
  ASSERT_TRUE(rig.frame->KillLamps(1, 0, 30, 33));
  EXPECT_EQ(Poll(),
            (FrameVerdict{.code = 1, .axis = 1, .side = 0, .firstLamp = 30, .lastLamp = 33}));
  // X is checked before Y, the sender before the receiver.
  ASSERT_TRUE(rig.frame->KillLamps(0, 1, 300, 300));
  EXPECT_EQ(Poll(),
            (FrameVerdict{.code = 1, .axis = 0, .side = 1, .firstLamp = 300, .lastLamp = 300}));
  ASSERT_TRUE(rig.frame->KillLamps(0, 1, 301, 302));
  EXPECT_EQ(Poll().lastLamp, 302) << "adjacent ranges make one run";
  ASSERT_TRUE(rig.frame->KillLamps(0, 0, 400, 401));
  EXPECT_EQ(Poll(),
            (FrameVerdict{.code = 1, .axis = 0, .side = 0, .firstLamp = 400, .lastLamp = 401}));
  // A blocked axis outweighs broken lamps.
  ASSERT_TRUE(rig.frame->SetAxisBlocked(1, true));
  EXPECT_EQ(Poll(), (FrameVerdict{.code = 3, .axis = 1}));
  ASSERT_TRUE(rig.frame->SetAxisBlocked(0, true));
  EXPECT_EQ(Poll(), (FrameVerdict{.code = 3, .axis = 0}));
  ASSERT_TRUE(rig.frame->SetAxisBlocked(0, false));
  ASSERT_TRUE(rig.frame->SetAxisBlocked(1, false));
  ASSERT_TRUE(rig.frame->SetChannelFault(3));
  EXPECT_EQ(Poll().code, 1) << "broken lamps outweigh a channel fault";
  rig.frame->RestoreAllLamps();
  ASSERT_TRUE(rig.frame->SetChannelFault(3));
  EXPECT_EQ(Poll(), FrameVerdict{.code = 7});
  ASSERT_TRUE(rig.frame->SetChannelFault(0));
  EXPECT_EQ(Poll(), FrameVerdict{});
}

// The frame's threshold is 60: a lamp at 59 fails, one at 60 passes.
TEST_F(VerdictTest, AWeakLampFailsOnlyBelowTheThreshold) {
  ASSERT_EQ(rig.frame->Running().lampInfo[1], 60);
  ASSERT_TRUE(rig.frame->WeakenLamps(1, 1, 7, 9, 60));
  EXPECT_EQ(Poll(), FrameVerdict{});
  ASSERT_TRUE(rig.frame->WeakenLamps(1, 1, 8, 8, 59));
  EXPECT_EQ(Poll(), (FrameVerdict{.code = 1, .axis = 1, .side = 1, .firstLamp = 8, .lastLamp = 8}));
}

TEST_F(VerdictTest, AnOverrideWinsUntilItIsLifted) {
  ASSERT_TRUE(rig.frame->KillLamps(0, 0, 1, 2));
  rig.frame->OverrideVerdict(FrameVerdict{.code = 4});
  EXPECT_EQ(Poll(), FrameVerdict{.code = 4});
  // The code is a signed byte: "none" goes out as 0xFF.
  rig.frame->OverrideVerdict(
      FrameVerdict{.code = -1, .axis = 1, .side = 1, .firstLamp = 0x0102, .lastLamp = 0x0A0B});
  Report r = Ask(*reader, kPoll);
  EXPECT_EQ(r[4], 0xFF);
  EXPECT_EQ(r[7], 0x01);
  EXPECT_EQ(r[8], 0x02);
  EXPECT_EQ(r[9], 0x0A);
  EXPECT_EQ(r[10], 0x0B);
  rig.frame->OverrideVerdict(std::nullopt);
  EXPECT_EQ(Poll().code, 1);
}

TEST_F(VerdictTest, SentOnABeatUntilStopped) {
  ASSERT_TRUE(rig.frame->KillLamps(1, 1, 4, 5));
  rig.frame->SendVerdictEvery(std::chrono::milliseconds(5));
  for (int i = 0; i < 3; ++i) {
    auto r = reader->NextWhere(IsVerdictReport);
    ASSERT_TRUE(r) << "beat " << i;
    EXPECT_EQ(VerdictIn(*r),
              (FrameVerdict{.code = 1, .axis = 1, .side = 1, .firstLamp = 4, .lastLamp = 5}));
  }
  rig.frame->SendVerdictEvery(std::chrono::milliseconds(0));
  // One beat may have been on its way when the stop came. The frame's scheduler runs one task
  // after the other: once a late reply scheduled now has come, that beat is out too.
  FaultPlan plan;
  plan.lateReplies = {1};
  plan.lateBy = std::chrono::milliseconds(1);
  rig.frame->SetFaultPlan(plan);
  ASSERT_TRUE(reader->Handle().Write(Req({0xFD, 0xA3, 0x00}), 400ms));
  ASSERT_TRUE(reader->NextWhere([](const Report& r) { return r[1] == 0xA3; }));
  EXPECT_FALSE(reader->Next(kQuiet));
}

TEST_F(VerdictTest, NothingGoesOutWhileTheFrameIsOffTheBus) {
  rig.frame->Unplug();
  EXPECT_FALSE(rig.frame->SendCurrentVerdict());
  EXPECT_FALSE(rig.frame->SetPenBox({1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(rig.frame->PenBox(), (std::array<std::uint8_t, 6>{1, 1, 1, 1, 1, 1}))
      << "the slots are kept all the same";
}

// Through the tool's own link: the verdict handler and the pen-box handler get what the frame
// sends.
TEST(VerdictEndToEnd, TheToolsHandlersGetTheVerdictAndThePenBox) {
  VirtualRig rig("dead-range");
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(*rig.device, info), kOk);  // opens the device
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> verdict;
  std::vector<int> pen;
  rig.link->SetSignalStatusHandler([&](int a, int b, int c, int d, int e) {
    std::lock_guard l(m);
    verdict = {a, b, c, d, e};
    cv.notify_all();
  });
  rig.link->SetPenBoxHandler([&](int a, int b, int c, int d, int e, int f) {
    std::lock_guard l(m);
    pen = {a, b, c, d, e, f};
    cv.notify_all();
  });
  ASSERT_TRUE(rig.frame->SendCurrentVerdict());
  ASSERT_TRUE(rig.frame->SetPenBox({1, 0, 1, 2, 1, 0}));
  std::unique_lock l(m);
  ASSERT_TRUE(
      cv.wait_for(l, std::chrono::seconds(3), [&] { return !verdict.empty() && !pen.empty(); }));
  EXPECT_EQ(verdict, (std::vector<int>{1, 0, 1, 68, 72}));
  EXPECT_EQ(pen, (std::vector<int>{2, 1, 2, 3, 2, 1}));
  EXPECT_EQ(rig.frame->PenBox(), (std::array<std::uint8_t, 6>{1, 0, 1, 2, 1, 0}));

  Report reply{};
  ASSERT_EQ(rig.link->Request(kPoll, reply, 400), kOk);
  EXPECT_EQ(reply[2], 0x82);
  EXPECT_EQ(VerdictIn(reply), rig.frame->Verdict());
}

}  // namespace
}  // namespace ostrel::vf::testing
