// The replay as the frame: it answers what was captured, in its order and at its pace, leaves
// and comes back as the captured frame did, and stops answering at the first request the capture
// does not show, saying where and how it differs.
#include "capture/replay_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "capture/capture_recorder.h"
#include "capture/capture_transport.h"
#include "link/boot_loader.h"
#include "link/commands.h"
#include "link/device_info.h"
#include "link/errors.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "support/virtual_rig.h"
#include "support/wait_for.h"
#include "usbmon_builder.h"

namespace ostrel::capture {
namespace {

using ostrel::testing::TempDir;
using ostrel::testing::TestLinkOptions;
using ostrel::testing::WaitFor;
using testing::FrameReport;
using K = ReplayEventKind;
using namespace std::chrono_literals;

// The requests a test sends and what came back.
struct Exchange {
  // The code Request returned for this request, kOk or an error such as ERR_NO_REPLY.
  int result = 0;
  // Starts zeroed, so the defaulted == compares whole exchanges, reply bytes included, between a
  // captured run and its replay.
  Report reply{};
  bool operator==(const Exchange&) const = default;
};

// Sends the requests one at a time and in order, each with a timeout of 400, and keeps one
// Exchange per request even when it fails, so results line up by index with the requests.
std::vector<Exchange> Ask(CHidLink& link, const std::vector<Report>& requests) {
  std::vector<Exchange> out;
  for (const Report& q : requests) {
    Exchange e;
    e.result = link.Request(q, e.reply, 400);
    out.push_back(e);
  }
  return out;
}

// A virtual frame, its traffic captured into `path` while `run` talks to it through a link.
template <class Run>
void Record(const std::string& path, Run run, const std::string& profile = "4401") {
  // The recorder is started before the link exists and stopped only after the link shuts down, so
  // the file holds the link's traffic from its opening to its close.
  auto frame = std::make_shared<vf::VirtualFrame>(ostrel::testing::NamedProfile(profile),
                                                  ostrel::testing::QuickFrameOptions());
  auto recorder = std::make_shared<CaptureRecorder>();
  std::string error;
  ASSERT_TRUE(recorder->Start(path, &error)) << error;
  CHidLink link(TestLinkOptions(
      MakeCaptureTransport(std::make_shared<vf::VirtualTransport>(frame), recorder)));
  run(link);
  link.Shutdown();
  const CaptureStatus s = recorder->Stop();
  // A recorder that met an error while writing fails the test here, not later when the file is
  // loaded.
  EXPECT_TRUE(s.error.empty()) << s.error;
}

// Takes a path with an optional "?options" suffix, as Play does; on a bad argument it records the
// failure and returns nullptr, so callers assert on the result.
std::shared_ptr<ReplayTransport> Load(const std::string& argument) {
  std::string error;
  const auto options = ParseReplayArgument(argument, &error);
  EXPECT_TRUE(options) << error;
  if (!options) return nullptr;
  auto replay = ReplayTransport::Load(*options, &error);
  EXPECT_TRUE(replay) << error;
  return replay;
}

// Builds FD, group, sub, then byte5 at index 5; for example, Request(0xA7, 0x02) is FD A7 02 00 00
// 00 00 00 ..., as the mismatch message below prints it.
Report Request(std::uint8_t group, std::uint8_t sub, std::uint8_t byte5 = 0) {
  Report q = FrameReport({0xFD, group, sub});
  q[5] = byte5;
  return q;
}

TEST(Replay, AnswersEveryRequestAsTheCapturedFrameDid) {
  TempDir dir;
  const std::string path = dir.File("info.pcap");
  const std::vector<Report> asked = {Request(0xA3, 0x00), Request(0xA3, 0x01), Request(0xA5, 0x00),
                                     Request(0xA7, 0x02), Request(0xA4, 0x04), Request(0xA8, 0x10)};
  std::vector<Exchange> captured;
  LinkIdentity capturedIdentity;
  Record(path, [&](CHidLink& link) {
    captured = Ask(link, asked);
    capturedIdentity = link.Identity();
  });
  // The replay is compared against these exchanges, so each must be a real answer and not a
  // captured failure.
  for (const Exchange& e : captured) ASSERT_EQ(e.result, kOk);

  auto replay = Load(path);
  ASSERT_TRUE(replay);
  CHidLink link(TestLinkOptions(replay));
  // The same requests through the replay must give the same codes and replies, in order.
  EXPECT_EQ(Ask(link, asked), captured);
  const LinkIdentity identity = link.Identity();
  EXPECT_EQ(identity.devicePath, capturedIdentity.devicePath);
  EXPECT_EQ(identity.vendorId, capturedIdentity.vendorId);
  EXPECT_EQ(identity.productId, capturedIdentity.productId);
  EXPECT_EQ(identity.releaseNumber, capturedIdentity.releaseNumber);
  // Polled, because the replay may reach kFinished only after the last reply has been handed over.
  EXPECT_TRUE(WaitFor([&] { return replay->Progress().state == ReplayState::kFinished; }));
  EXPECT_EQ(replay->Unfinished(), "");
}

TEST(Replay, AChangedRequestNamesItsPacketByteAndValuesAndTheFrameFallsSilent) {
  TempDir dir;
  const std::string path = dir.File("three.pcap");
  const std::vector<Report> asked = {Request(0xA3, 0x00), Request(0xA7, 0x02), Request(0xA7, 0x04)};
  Record(path, [&](CHidLink& link) { Ask(link, asked); });

  auto replay = Load(path);
  ASSERT_TRUE(replay);
  std::mutex m;
  std::vector<std::string> said;
  replay->SetMismatchCallback([&](const std::string& line) {
    std::lock_guard lock(m);
    said.push_back(line);
  });
  CHidLink link(TestLinkOptions(replay));
  Report changed = asked[1];
  changed[5] = 0x07;
  const auto got = Ask(link, {asked[0], changed, asked[2]});
  EXPECT_EQ(got[0].result, kOk);
  // Packets 1 to 8 are descriptors, 9 is the open, 10 and 11 are the first write and 12 its reply,
  // so the changed second write begins at packet 13, as the message says.
  EXPECT_EQ(got[1].result, ERR_NO_REPLY);
  // The unchanged third request still gets no answer: after a mismatch nothing is matched.
  EXPECT_EQ(got[2].result, ERR_NO_REPLY) << "it answers nothing after a mismatch";
  // Packets: 8 of descriptors, the open, then two per request and one per reply.
  const std::string expected =
      "replay " + path +
      ": request 2 differs from packet 13 at byte 5: the tool wrote 0x07, the capture has 0x00 "
      "(wrote FD A7 02 00 00 07 00 00 ..., captured FD A7 02 00 00 00 00 00 ...); the replayed "
      "frame answers no more";
  std::lock_guard lock(m);
  // One line for three unanswered requests: the callback fires at the first mismatch only.
  ASSERT_EQ(said.size(), 1u) << "said once, not for the repeat or the later requests";
  EXPECT_EQ(said[0], expected);
  const ReplayProgress p = replay->Progress();
  EXPECT_EQ(p.state, ReplayState::kMismatch);
  EXPECT_EQ(p.message, expected);
  // Only the first request matched before the change.
  EXPECT_EQ(p.requestsMatched, 1u);
  EXPECT_EQ(replay->Unfinished(), "") << "the mismatch was the one thing to say";
}

// Traffic written by hand: the frame at "replay-frame", opened at 0 ms.
FrameTraffic Script(std::vector<ReplayEvent> events) {
  FrameTraffic t;
  DeviceIdentity id;
  id.vendorId = 0x1101;
  id.productId = 0x0001;
  id.releaseNumber = 0x4401;
  id.path = "replay-frame";
  t.devices = {id};
  t.addresses = {{1, 2}};
  events.insert(events.begin(), {{K::kArrive, 1, 0, 0, {}, true}, {K::kOpen, 2, 0, 0, {}, true}});
  std::uint64_t packet = 3;
  for (ReplayEvent& e : events) {
    if (e.packet == 0) e.packet = packet++;
    if (e.kind == K::kWrite) ++t.writes;
  }
  t.events = std::move(events);
  t.totalPackets = t.events.back().packet;
  return t;
}
// The event's time is in microseconds, so 1 ms becomes 1000.
ReplayEvent Write(const Report& r, std::int64_t ms) {
  return {K::kWrite, 0, ms * 1000, 0, r, true};
}
ReplayEvent Reply(const Report& r, std::int64_t ms) {
  return {K::kReport, 0, ms * 1000, 0, r, true};
}
// Byte 2 is raised by 0x80 and byte 9 set to 0x5A, so sub 0x02 answers 0x82 and each reply differs
// both from its request and from the other replies.
Report Answer(const Report& q) {
  Report r = q;
  r[2] = static_cast<std::uint8_t>(q[2] + 0x80);
  r[9] = 0x5A;
  return r;
}

// Builds the transport straight from scripted traffic; the file name only gives the options a
// carrier and names the replay in its messages.
std::shared_ptr<ReplayTransport> Play(FrameTraffic traffic, const std::string& options = "") {
  std::string error;
  const auto parsed = ParseReplayArgument("by-hand.pcap" + options, &error);
  EXPECT_TRUE(parsed) << error;
  return std::make_shared<ReplayTransport>(std::move(traffic), *parsed, "by-hand.pcap");
}

TEST(Replay, RequestsInAnOrderTheToolMayChooseMatchWithinTheWindow) {
  const Report a = Request(0xA7, 0x02), b = Request(0xA7, 0x04);
  const FrameTraffic traffic =
      Script({Write(a, 1), Reply(Answer(a), 2), Write(b, 3), Reply(Answer(b), 4)});
  {
    auto replay = Play(traffic);
    CHidLink link(TestLinkOptions(replay));
    // Without a window, the captured order is required, so asking b before a is a mismatch.
    EXPECT_EQ(Ask(link, {b})[0].result, ERR_NO_REPLY) << "in order by default";
    EXPECT_EQ(replay->Progress().state, ReplayState::kMismatch);
  }
  // With a window of 2, b may match the second captured write ahead of the first.
  auto replay = Play(traffic, "?window=2");
  CHidLink link(TestLinkOptions(replay));
  const auto got = Ask(link, {b, a});
  EXPECT_EQ(got[0], (Exchange{kOk, Answer(b)})) << "each request gets its own reply";
  EXPECT_EQ(got[1], (Exchange{kOk, Answer(a)}));
  EXPECT_EQ(replay->Unfinished(), "");
}

TEST(Replay, TheFirmwareHeadersDateMayDifferUnlessExact) {
  // Bytes 36 onward hold a date string; `later` differs from `header` only in that date.
  Report header = FrameReport({0xFB, 0xA0, 0x01, 0, 0, 0x11});
  const std::string date = "2024/01/31 14:25:01";
  std::copy(date.begin(), date.end(), header.begin() + 36);
  Report later = header;
  const std::string other = "2025/12/24 09:00:59";
  std::copy(other.begin(), other.end(), later.begin() + 36);
  later[0] = 0xFB;
  const FrameTraffic traffic = Script({Write(header, 1), Reply(Answer(header), 2)});

  struct Case {
    const char* options;
    Report written;
    int result;
  };
  Report key = later;
  // Changing byte 5 alters the request itself, so no date allowance covers it.
  key[5] = 0x12;  // the image's key is no date
  Report ownRule = later;
  ownRule[60] = 0x01;
  // The date alone passes by default but not with ?exact. Byte 60 fails unless an ignore rule
  // names this report: FB.A0.01 over 60-63, or the shorter FB.A0 prefix at 60. A rule for FD.A0.01
  // leaves it failing.
  const Case cases[] = {
      {"", later, kOk},
      {"?exact", later, ERR_NO_REPLY},
      {"", key, ERR_NO_REPLY},
      {"", ownRule, ERR_NO_REPLY},
      {"?ignore=FB.A0.01:60-63", ownRule, kOk},
      {"?ignore=FB.A0:60", ownRule, kOk},
      {"?ignore=FD.A0.01:60-63", ownRule, ERR_NO_REPLY},  // another target's rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto replay = Play(traffic, c.options);
    CHidLink link(TestLinkOptions(replay));
    Report reply{};
    EXPECT_EQ(link.Request(c.written, reply, 300), c.result);
    if (c.result == ERR_NO_REPLY) {
      // Each failing case must name a byte, and the changed key must name byte 5 exactly.
      EXPECT_NE(replay->Progress().message.find(c.written == key ? "at byte 5:" : "at byte "),
                std::string::npos);
    }
  }
}

TEST(Replay, WhatTheFrameSentBeforeARequestComesBeforeItsReplyAndAtItsPace) {
  const Report a = Request(0xA3, 0x00), b = Request(0xA7, 0x02);
  Report verdict = FrameReport({0xFD, 0xA6, 0x00, 0, 1, 2});
  Report pen = FrameReport({0xFD, 0xAC, 0x00, 0, 0, 1});
  // The verdict was sent 300 ms after a and before b was written at 400; the pen report follows
  // b's reply by 199 ms with no request of its own.
  const FrameTraffic traffic = Script({Write(a, 0), Reply(Answer(a), 1), Reply(verdict, 300),
                                       Write(b, 400), Reply(Answer(b), 401), Reply(pen, 600)});
  auto replay = Play(traffic);
  CHidLink link(TestLinkOptions(replay));
  std::mutex m;
  std::vector<std::string> heard;
  std::chrono::steady_clock::time_point verdictAt, penAt;
  link.SetSignalStatusHandler([&](int, int, int, int, int) {
    std::lock_guard lock(m);
    heard.push_back("verdict");
    verdictAt = std::chrono::steady_clock::now();
  });
  link.SetPenBoxHandler([&](int, int, int, int, int, int) {
    std::lock_guard lock(m);
    heard.push_back("pen");
    penAt = std::chrono::steady_clock::now();
  });
  Report reply{};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(link.Request(a, reply, 400), kOk);
  // Sooner than the capture: the verdict the frame had sent by then goes first.
  ASSERT_EQ(link.Request(b, reply, 400), kOk);
  {
    std::lock_guard lock(m);
    // Pushed after b's reply returned, so its position in `heard` shows what reached the handlers
    // before that reply.
    heard.push_back("reply");
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(m);
    return heard.size() == 3;
  }));
  std::lock_guard lock(m);
  EXPECT_EQ(heard, (std::vector<std::string>{"verdict", "reply", "pen"}));
  // The verdict comes well before its captured 300 ms, carried forward by the early request.
  EXPECT_LT(verdictAt - start, 250ms) << "sent on with the request that came early";
  // Unasked, the pen report keeps its distance from the request before it (at least most of it).
  EXPECT_GE(penAt - start, 150ms);
}

TEST(Replay, TheFrameLeavesAndComesBackInItsBootLoaderAsCaptured) {
  TempDir dir;
  const std::string path = dir.File("restart.pcap");
  int presence = -1;
  // The capture covers an info query, a restart, and the wait until the boot loader answers, so
  // the file holds the frame's departure and the loader's arrival.
  Record(path, [&](CHidLink& link) {
    CTouchDevice device(link);
    DeviceInfo info;
    ASSERT_EQ(QueryDeviceInfo(device, info), kOk);
    RestartFrame(device);
    CBootLoader loader(link);
    ASSERT_TRUE(WaitFor([&] { return (presence = loader.QueryLoaderPresence()) == kOk; }));
  });

  auto replay = Load(path);
  ASSERT_TRUE(replay);
  std::mutex m;
  std::vector<std::string> bus;
  replay->SetBusCallback([&](bool arrived, const std::string& p) {
    std::lock_guard lock(m);
    bus.push_back((arrived ? "+" : "-") + p);
  });
  CHidLink link(TestLinkOptions(replay));
  CTouchDevice device(link);
  DeviceInfo info;
  ASSERT_EQ(QueryDeviceInfo(device, info), kOk);
  EXPECT_EQ(info.modelText, "OST-T65A");
  RestartFrame(device);
  CBootLoader loader(link);
  ASSERT_TRUE(WaitFor([&] { return loader.QueryLoaderPresence() == kOk; }));
  // After the restart the link must see the loader's identity from the capture, not the frame's.
  EXPECT_EQ(link.Identity().productId, 0xFFFF);
  EXPECT_EQ(link.Identity().devicePath, "virtual:loader-1");
  std::lock_guard lock(m);
  // The departure of the frame is reported before the arrival of the loader, in the capture's
  // order.
  EXPECT_EQ(bus, (std::vector<std::string>{"-virtual:frame-1", "+virtual:loader-1"}));
}

TEST(Replay, ARunThatStopsShortSaysWhatWasLeft) {
  const Report a = Request(0xA3, 0x00), b = Request(0xA7, 0x02);
  // Packets: arrive 1, open 2, a 3, its reply 4, b 5, its reply 6.
  auto replay = Play(Script({Write(a, 0), Reply(Answer(a), 1), Write(b, 5), Reply(Answer(b), 6)}));
  CHidLink link(TestLinkOptions(replay));
  ASSERT_EQ(Ask(link, {a})[0].result, kOk);
  EXPECT_EQ(replay->Unfinished(),
            "replay by-hand.pcap: the tool made 1 of the capture's 2 requests; the next is packet "
            "5 (FD A7 02 00 00 00 00 00 ...)");
  // And a request past the capture's last is a mismatch of its own.
  ASSERT_EQ(Ask(link, {b})[0].result, kOk);
  // Asking a again goes past the capture and is a mismatch of its own.
  EXPECT_EQ(Ask(link, {a})[0].result, ERR_NO_REPLY);
  EXPECT_EQ(replay->Progress().message,
            "replay by-hand.pcap: the tool wrote FD A3 00 00 00 00 00 00 ... after the capture's "
            "last request; the replayed frame answers no more");
}

}  // namespace
}  // namespace ostrel::capture
