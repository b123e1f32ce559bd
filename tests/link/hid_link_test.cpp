/*
 * Tests the HID link against a scripted transport. They cover how a reply is matched to its
 * request, how incoming reports are classified and dispatched, and how a frame is searched for and
 * opened. They also cover retries, drops and failures caused by another program's replies,
 * standing aside for a sibling tool, and a lock file shared between links. Many tests build a
 * LinkFixture and install a responder that turns each written report into the reports the
 * transport then delivers. They call Request and check the result code, the reply handed back, and
 * the transport's record of writes and opens.
 */
#include "link/hid_link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "link/errors.h"
#include "link/report_match.h"
#include "support/link_fixture.h"
#include "support/wait_for.h"

namespace ostrel {
namespace {

using testing::DoneReply;
using testing::FrameEntry;
using testing::LinkFixture;
using testing::TestLinkOptions;

// The foreign-vendor test expects this report as the probe written to a frame it does not know.
// Elsewhere it is a plain request that every AnswerAll responder answers.
const Report kIdentity = MakeReport({0xFD, 0xA3, 0x00});

// The responder answers each written report with exactly one report, DoneReply of it.
// LostReplyIsRecoveredByTheRetry shows this carries status 0x82 in byte 2 for sub-command 0x02.
ScriptedTransport::Responder AnswerAll() {
  return [](const Report& q) { return std::vector<Report>{DoneReply(q)}; };
}

// The responder delivers nothing, so every try of a request ends without a reply, as the
// retry-count test expects.
ScriptedTransport::Responder AnswerNothing() {
  return [](const Report&) { return std::vector<Report>{}; };
}

// Table-driven check of ReplyMatches. Byte 0 and byte 1 must agree, unless the request's bytes 1
// and 2 are echoed in reply bytes 5 and 6. Byte 2 must be the sub-command, the sub-command plus
// 0x80, or 0x02, and some groups must also echo a lamp, zone or method.
TEST(ReplyMatching, Rules) {
  // what names the row in failure output, and matches is the expected result of
  // ReplyMatches(request, reply).
  struct Case {
    const char* what;
    Report request;
    Report reply;
    bool matches;
  };
  // Worked rows: sub-command 0x01 is answered by 0x81, and 0x81 by neither 0x01 nor 0x101. A reply
  // byte 1 of 0xFF answers only a request whose byte 2 is also 0xFF.
  const Case cases[] = {
      {"done status", MakeReport({0xFD, 0xA3, 0x01}), MakeReport({0xFD, 0xA3, 0x81}), true},
      {"not-done status 0x02", MakeReport({0xFD, 0xA5, 0x01}), MakeReport({0xFD, 0xA5, 0x02}),
       true},
      {"equal sub-command", MakeReport({0xFD, 0xA4, 0x19}), MakeReport({0xFD, 0xA4, 0x19}), true},
      {"other group", MakeReport({0xFD, 0xA3, 0x01}), MakeReport({0xFD, 0xA4, 0x81}), false},
      {"other status", MakeReport({0xFD, 0xA3, 0x01}), MakeReport({0xFD, 0xA3, 0x82}), false},
      // sub-command + 0x80 is not taken modulo 256
      {"sub 0x80 vs 0x00", MakeReport({0xFD, 0xA3, 0x80}), MakeReport({0xFD, 0xA3, 0x00}), false},
      {"sub 0x81 vs 0x01", MakeReport({0xFD, 0xAB, 0x81}), MakeReport({0xFD, 0xAB, 0x01}), false},
      {"sub 0x80 equal", MakeReport({0xFD, 0xA3, 0x80}), MakeReport({0xFD, 0xA3, 0x80}), true},
      {"sub 0x90 not done", MakeReport({0xFD, 0xA8, 0x90}), MakeReport({0xFD, 0xA8, 0x02}), true},
      {"echo in 5 and 6", MakeReport({0xFD, 0xA8, 0x12}),
       MakeReport({0xFD, 0x00, 0x00, 0, 0, 0xA8, 0x12}), true},
      {"echo of another sub", MakeReport({0xFD, 0xA8, 0x12}),
       MakeReport({0xFD, 0x00, 0x00, 0, 0, 0xA8, 0x13}), false},
      {"presence answer", MakeReport({0xFB, 0xA0, 0xFF}), MakeReport({0xFB, 0xFF, 0x00}), true},
      {"byte 1 0xFF for other sub", MakeReport({0xFB, 0xA0, 0x00}), MakeReport({0xFB, 0xFF, 0x00}),
       false},
      // A lamp block's values are those of the first lamp its reply names in bytes 6 and 7.
      {"lamp block of its first lamp", MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 55, 1}),
       MakeReport({0xFD, 0xA5, 0x81, 0, 0, 2, 55, 1, 55}), true},
      {"lamp block of another first lamp", MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 55, 1}),
       MakeReport({0xFD, 0xA5, 0x81, 0, 0, 2, 55, 0, 55}), false},
      {"lamp block of lamp 0 for lamp 55", MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 55}),
       MakeReport({0xFD, 0xA5, 0x81, 0, 0, 2, 0, 0, 55}), false},
      {"lamp block not done names nothing", MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 55}),
       MakeReport({0xFD, 0xA5, 0x02}), true},
      {"other commands need no echo", MakeReport({0xFD, 0xA5, 0x02, 0, 0, 0, 55}),
       MakeReport({0xFD, 0xA5, 0x82, 0, 0, 7}), true},
      {"lamp block of another channel", MakeReport({0xFD, 0xA5, 0x01, 0, 0, 2, 0}),
       MakeReport({0xFD, 0xA5, 0x81, 0, 0, 3, 0, 0, 55}), false},
      // A zone's reply names its zone in byte 5, a calibration record its method in byte 3.
      {"zone of its number", MakeReport({0xFD, 0xAB, 0x01, 0, 0, 7}),
       MakeReport({0xFD, 0xAB, 0x81, 0, 0, 7, 0, 1}), true},
      {"zone of another number", MakeReport({0xFD, 0xAB, 0x01, 0, 0, 7}),
       MakeReport({0xFD, 0xAB, 0x81, 0, 0, 6, 0, 1}), false},
      {"zone refused names nothing", MakeReport({0xFD, 0xAB, 0x01, 0, 0, 7}),
       MakeReport({0xFD, 0xAB, 0x02}), true},
      {"record of its method", MakeReport({0xFD, 0xA1, 0x03, 2}), MakeReport({0xFD, 0xA1, 0x83, 2}),
       true},
      {"record of the other method", MakeReport({0xFD, 0xA1, 0x03, 2}),
       MakeReport({0xFD, 0xA1, 0x83, 1}), false},
      {"the method read has no echo", MakeReport({0xFD, 0xA1, 0x05}),
       MakeReport({0xFD, 0xA1, 0x85, 7}), true},
  };
  // EXPECT_EQ does not stop the loop, so every row is checked and the row name tells which one
  // failed.
  for (const Case& c : cases) {
    EXPECT_EQ(ReplyMatches(c.request, c.reply), c.matches) << c.what;
  }
}

// ClassifyReport sorts reports by their leading bytes, and a first byte other than 0xFD or 0xFB,
// or an all-zero report, is kRaw.
TEST(ReportKinds, UnsolicitedReportsAreNeverReplies) {
  EXPECT_EQ(ClassifyReport(MakeReport({0xFD, 0xAC, 0x00})), ReportKind::kPenBox);
  // Byte 4 chooses among the three hotkey kinds: 0 event, 1 position, 2 other.
  EXPECT_EQ(ClassifyReport(MakeReport({0xFB, 0xAB, 0x02, 0, 0})), ReportKind::kHotkeyEvent);
  EXPECT_EQ(ClassifyReport(MakeReport({0xFD, 0xAB, 0x02, 0, 1})), ReportKind::kHotkeyPosition);
  EXPECT_EQ(ClassifyReport(MakeReport({0xFD, 0xAB, 0x02, 0, 2})), ReportKind::kHotkeyOther);
  // For group 0xA6, byte 2 decides: 0x00 is a signal status report, while 0x02 stays a candidate
  // reply to a request.
  EXPECT_EQ(ClassifyReport(MakeReport({0xFD, 0xA6, 0x00})), ReportKind::kSignalStatus);
  EXPECT_EQ(ClassifyReport(MakeReport({0xFD, 0xA6, 0x02})), ReportKind::kCandidateReply);
  EXPECT_EQ(ClassifyReport(MakeReport({0xFE, 0xA3, 0x80})), ReportKind::kRaw);
  EXPECT_EQ(ClassifyReport(MakeReport({0x00})), ReportKind::kRaw);
}

// The fixture's default device is opened without a probe, so the only write is the request itself.
// Identity then reports that device's path and release number.
TEST(HidLinkOpen, FrameVendorIsAcceptedWithoutProbe) {
  LinkFixture f;
  f.Respond(AnswerAll());
  Report reply{};
  ASSERT_EQ(f.link->Request(MakeReport({0xFD, 0xA5, 0x00}), reply, 400), kOk);
  const auto written = f.transport->Written();
  ASSERT_EQ(written.size(), 1u) << "no probe before the request";
  EXPECT_EQ(written[0][1], 0xA5);
  EXPECT_EQ(f.link->Identity().devicePath, "/dev/hidraw7");
  EXPECT_EQ(f.link->Identity().releaseNumber, 0x4401);
}

// LinkFixture(false) starts with no device, so only the two added entries can be found. hidraw1's
// probe goes unanswered, is tried twice, and the search moves on to hidraw2, whose probe is
// answered before the caller's request is written.
TEST(HidLinkOpen, ForeignVendorIsProbedAndSkippedWhenSilent) {
  LinkFixture f(false);
  f.transport->AddDevice(FrameEntry("/dev/hidraw1", 0x2222));
  f.transport->AddDevice(FrameEntry("/dev/hidraw2", 0x3333));
  // hidraw1 stays silent; hidraw2 answers its probe.
  std::atomic<int> silentWrites{0};
  // The responder tells which device a write went to by asking the link which device it has open
  // at that moment.
  f.Respond([&](const Report& q) {
    if (f.link->Identity().devicePath == "/dev/hidraw1") {
      ++silentWrites;
      return std::vector<Report>{};
    }
    return std::vector<Report>{DoneReply(q)};
  });
  Report reply{};
  ASSERT_EQ(f.link->Request(MakeReport({0xFD, 0xA7, 0x02}), reply, 100), kOk);
  EXPECT_EQ(silentWrites.load(), 2) << "the probe is an application request: tried twice";
  EXPECT_EQ(f.link->Identity().devicePath, "/dev/hidraw2");
  const auto written = f.transport->Written();
  ASSERT_EQ(written.size(), 4u);  // two probes to hidraw1, one to hidraw2, then the request
  EXPECT_EQ(written[2], kIdentity);
  EXPECT_EQ(written[3][1], 0xA7);
}

// An entry with only a generic desktop collection is still accepted when its product is 0xFFFF.
// The keyboard-only entry is skipped without being opened, which OpenCount of 1 confirms.
TEST(HidLinkOpen, BootLoaderIsAcceptedWithoutTheCommandCollection) {
  LinkFixture f(false);
  HidDeviceEntry loader = FrameEntry("/dev/hidraw3", 0x1101, 0xFFFF, 0x1809);
  loader.usagePage = 0x0001;  // only a generic desktop collection
  f.transport->AddDevice(loader);
  HidDeviceEntry keyboard = FrameEntry("/dev/hidraw4", 0x1101, 0x0001);
  keyboard.usagePage = 0x0001;
  f.transport->AddDevice(keyboard);
  // {0xFB, 0xFF} answers the presence request {0xFB, 0xA0, 0xFF} under the reply rules.
  f.Respond([](const Report&) { return std::vector<Report>{MakeReport({0xFB, 0xFF})}; });
  Report reply{};
  ASSERT_EQ(f.link->Request(MakeReport({0xFB, 0xA0, 0xFF}), reply, 400), kOk);
  EXPECT_EQ(f.link->Identity().productId, 0xFFFF);
  EXPECT_EQ(f.transport->OpenCount(), 1) << "the keyboard-only interface is never opened";
}

// A failed search is not remembered: after an entry is added, the next request finds it and
// succeeds.
TEST(HidLinkOpen, NoFrameGivesNoDeviceAndSearchesEveryTime) {
  LinkFixture f(false);
  Report reply{};
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), ERR_NO_DEVICE);
  f.transport->AddDevice(FrameEntry());
  f.Respond(AnswerAll());
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
}

// A refused open still yields ERR_NO_DEVICE, and LastOpenProblem gives the cause and points to a
// udev rule.
TEST(HidLinkOpen, PermissionDeniedIsReported) {
  LinkFixture f;
  f.transport->SetOpenError("/dev/hidraw7", OpenError::kPermissionDenied);
  Report reply{};
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), ERR_NO_DEVICE);
  EXPECT_NE(f.link->LastOpenProblem().find("permission denied"), std::string::npos);
  EXPECT_NE(f.link->LastOpenProblem().find("udev rule"), std::string::npos);
}

// Byte 0 decides the tries: 0xFD is written twice and 0xFB once. Either way an unanswered request
// ends in ERR_NO_REPLY, closes the device and counts exactly one drop.
TEST(HidLinkRequest, ApplicationRequestsAreTriedTwiceLoaderRequestsOnce) {
  struct Case {
    std::uint8_t target;
    std::size_t writes;
  };
  for (const Case c : {Case{0xFD, 2}, Case{0xFB, 1}}) {
    LinkFixture f;
    f.Respond(AnswerNothing());
    Report reply{};
    EXPECT_EQ(f.link->Request(MakeReport({c.target, 0xA0, 0x02}), reply, 30), ERR_NO_REPLY);
    EXPECT_EQ(f.transport->Written().size(), c.writes) << int(c.target);
    EXPECT_FALSE(f.link->IsOpen()) << "dropped after the failure";
    EXPECT_EQ(f.link->Counters().drops, 1u);
  }
}

// The first write gets no answer and the retry is answered. The request succeeds with the retry's
// reply, and the device stays open.
TEST(HidLinkRequest, LostReplyIsRecoveredByTheRetry) {
  LinkFixture f;
  int n = 0;
  f.Respond([&](const Report& q) {
    return ++n == 1 ? std::vector<Report>{} : std::vector<Report>{DoneReply(q)};
  });
  Report reply{};
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xA7, 0x02}), reply, 50), kOk);
  EXPECT_EQ(reply[2], 0x82);
  EXPECT_TRUE(f.link->IsOpen());
}

// Status 0x02 ends the request with kOk, and the whole reply, byte 3 included, is handed back for
// the caller to read.
TEST(HidLinkRequest, NotDoneStatusCompletesTheRequest) {
  LinkFixture f;
  f.Respond([](const Report& q) { return std::vector<Report>{MakeReport({0xFD, q[1], 0x02, 7})}; });
  Report reply{};
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xA5, 0x01}), reply, 100), kOk);
  EXPECT_EQ(reply[2], 0x02);
  EXPECT_EQ(reply[3], 7);
}

// The first request opens the device before writes start failing, so ERR_WRITE comes from writing
// to an open device, which the failure then closes.
TEST(HidLinkRequest, WriteFailureIsErrWrite) {
  LinkFixture f;
  f.Respond(AnswerAll());
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  f.transport->SetWritesFail(true);
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), ERR_WRITE);
  EXPECT_FALSE(f.link->IsOpen());
}

// Only the first write is answered: two identical replies, then a pen-box report. The second
// request gets nothing, so it can only succeed if the leftover copy were wrongly kept for it.
TEST(HidLinkRequest, LateDuplicateNeverCompletesTheNextRequest) {
  LinkFixture f;
  std::atomic<bool> marked{false};
  f.link->SetPenBoxHandler([&](int, int, int, int, int, int) { marked = true; });
  bool first = true;
  f.Respond([&](const Report& q) {
    if (!first) return std::vector<Report>{};
    first = false;
    // Reports are dispatched in order: once the pen-box report is handled, the copy is too.
    return std::vector<Report>{DoneReply(q), DoneReply(q), MakeReport({0xFD, 0xAC, 0x00})};
  });
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  ASSERT_TRUE(testing::WaitFor([&] { return marked.load(); }));
  EXPECT_EQ(f.link->Request(kIdentity, reply, 50), ERR_NO_REPLY);
}

// A reply to no request of this link is another program's: it completes nothing, and the
// request fails saying so, without a second try that would only be a guess.
TEST(HidLinkRequest, NonMatchingReportDoesNotWakeTheRequest) {
  LinkFixture f;
  f.Respond([](const Report& q) {
    Report other = DoneReply(q);
    // Byte 1 0xA9 differs from kIdentity's 0xA3, so this is the "other group" case that
    // ReplyMatches rejects.
    other[1] = 0xA9;
    return std::vector<Report>{other};
  });
  Report reply{};
  // The result is ERR_OTHER_PROGRAM rather than ERR_NO_REPLY because a report matching no request
  // of this link arrived while it waited.
  EXPECT_EQ(f.link->Request(kIdentity, reply, 40), ERR_OTHER_PROGRAM);
  EXPECT_EQ(f.transport->Written().size(), 1u);
  EXPECT_TRUE(f.link->IsOpen()) << "the frame answers; it is not dropped";
}

// Another program's reply to the same kind of request, still unread when this request starts
// (its reader thread had not run yet), is never taken for this request's reply.
TEST(HidLinkTrust, WhatCameBeforeTheRequestIsNeverItsReply) {
  // Under the "record of its method" rule, a reply must carry method 1 in byte 3. The responder
  // copies byte 3 and marks byte 6 with 0x11, while the injected earlier reply matches the same
  // rules but carries 0x99.
  LinkFixture f;
  const Report request = MakeReport({0xFD, 0xA1, 0x03, 1});
  f.Respond([](const Report& q) {
    Report r = DoneReply(q);
    r[3] = q[3];
    r[6] = 0x11;  // this frame's record
    return std::vector<Report>{r};
  });
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);  // open and quiet
  Report earlier = MakeReport({0xFD, 0xA1, 0x83, 1});
  earlier[6] = 0x99;
  // Reads are held and a matching report is queued before the request, so that report is still
  // unread when the request starts.
  f.transport->HoldReadsUntilNextWrite();
  f.transport->Inject(earlier);
  // kOk also shows the earlier report did not make the request fail as another program's reply.
  ASSERT_EQ(f.link->Request(request, reply, 200), kOk);
  EXPECT_EQ(reply[6], 0x11) << "the reply that came before the request was taken";
}

// A reply of the same kind that names another zone comes while the request waits: another
// program is asking too, so nothing this link gets now can be trusted to be its own.
TEST(HidLinkTrust, AnotherProgramsReplyDuringTheRequestFailsIt) {
  // The responder sends a reply naming the next zone and then one naming the requested zone. The
  // own reply arrives too, yet the request fails once the other zone's reply is seen.
  LinkFixture f;
  f.Respond([](const Report& q) {
    Report other = DoneReply(q), own = DoneReply(q);
    // For zone 3 this names zone 4, the "zone of another number" row.
    other[5] = static_cast<std::uint8_t>(q[5] + 1);
    own[5] = q[5];
    return std::vector<Report>{other, own};
  });
  Report reply{};
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xAB, 0x01, 0, 0, 3}), reply, 200),
            ERR_OTHER_PROGRAM);
  EXPECT_EQ(f.transport->Written().size(), 1u) << "not tried again";
  // Only the own reply is sent now; success shows the earlier failure is not carried into later
  // requests.
  f.Respond([](const Report& q) {
    Report own = DoneReply(q);
    own[5] = q[5];
    return std::vector<Report>{own};
  });
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xAB, 0x01, 0, 0, 3}), reply, 200), kOk)
      << "once the other program is quiet, requests work again";
}

// Copies of this link's own replies and late answers to its own unanswered requests are its
// own, not another program's.
TEST(HidLinkTrust, OwnCopiesAndLateAnswersAreNotAnotherProgram) {
  // Trace: request two first receives a copy of request one's reply, whose status 0x80 cannot
  // answer sub-command 0x01. Request three is never answered directly. Request four first receives
  // the late answer to request three, from group 0xA7. Neither surprise may cause
  // ERR_OTHER_PROGRAM.
  LinkFixture f;
  Report previous{};
  bool lateToCome = false;
  Report late{};
  f.Respond([&](const Report& q) {
    std::vector<Report> out;
    if (lateToCome) {
      out.push_back(late);
      lateToCome = false;
    }
    // previous stays all zero until the first reply is stored, because Report{} starts zeroed.
    if (previous[0] != 0) out.push_back(previous);  // a copy of the reply before
    // Sub-command 0x02 is never answered directly, and previous keeps the reply before it.
    if (q[2] == 0x02) return out;                   // lost: answered late, with the next
    out.push_back(DoneReply(q));
    previous = DoneReply(q);
    return out;
  });
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xA3, 0x01}), reply, 100), kOk);
  // Both tries of this request go unanswered.
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xA7, 0x02}), reply, 30), ERR_NO_REPLY);
  late = DoneReply(MakeReport({0xFD, 0xA7, 0x02}));
  lateToCome = true;
  EXPECT_EQ(f.link->Request(MakeReport({0xFD, 0xA3, 0x01}), reply, 100), kOk);
}

// The device is dropped from another thread while the request waits with a very long time-out. The
// request must still return ERR_NO_REPLY quickly and leave the caller's buffer untouched, which
// the 0xEE fill checks.
TEST(HidLinkRequest, RequestWokenByADropReportsNoReply) {
  LinkFixture f;
  f.Respond(AnswerAll());
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  std::atomic<bool> written{false};
  f.Respond([&](const Report&) {
    written = true;
    return std::vector<Report>{};
  });
  // Dropped once the request is written and waits; a drop before would only be searched past.
  std::thread dropper([&] {
    // If WaitFor gives up, no drop happens and the request would run to its time-out, failing the
    // time check below.
    if (testing::WaitFor([&] { return written.load(); })) f.link->DropDevice();
  });
  reply.fill(0xEE);
  const auto start = std::chrono::steady_clock::now();
  const int r = f.link->Request(kIdentity, reply, 60000);
  dropper.join();
  EXPECT_EQ(r, ERR_NO_REPLY);
  EXPECT_EQ(reply[0], 0xEE) << "no stale bytes handed out";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
      << "woken by the drop, not by the time-out";
}

// The device is unplugged as the request is written. Depending on timing, the retry's write fails
// or the wait ends, so either error is accepted. The next request searches and finds nothing until
// a new entry is added.
TEST(HidLinkRequest, UnplugDuringRequestFailsAndNextRequestSearchesAgain) {
  LinkFixture f;
  f.Respond(AnswerAll());
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  f.Respond([&](const Report&) {
    f.transport->Unplug("/dev/hidraw7");
    return std::vector<Report>{};
  });
  const int r = f.link->Request(kIdentity, reply, 3000);
  EXPECT_TRUE(r == ERR_WRITE || r == ERR_NO_REPLY) << r;
  EXPECT_FALSE(f.link->IsOpen());
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), ERR_NO_DEVICE);
  f.transport->AddDevice(FrameEntry());
  f.Respond(AnswerAll());
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
}

// With no request outstanding, unplugging alone closes the link, so WaitFor polls IsOpen.
TEST(HidLinkRequest, VanishedDeviceIsDroppedWithoutARequest) {
  LinkFixture f;
  f.Respond(AnswerAll());
  Report reply{};
  ASSERT_EQ(f.link->Request(kIdentity, reply, 100), kOk);
  f.transport->Unplug("/dev/hidraw7");
  EXPECT_TRUE(testing::WaitFor([&] { return !f.link->IsOpen(); }));
  // Written still holds only the first request, so this request searched and wrote nothing.
  EXPECT_EQ(f.link->Request(kIdentity, reply, 100), ERR_NO_DEVICE) << "searched, not written";
  EXPECT_EQ(f.transport->Written().size(), 1u);
}

// Two threads issue 200 requests each. The responder copies bytes 5 and 6, so each reply carries
// its thread's tag and index and must return to the request that sent them. inFlight records any
// overlap of responder calls.
TEST(HidLinkRequest, ConcurrentRequestsNeverInterleave) {
  LinkFixture f;
  std::atomic<int> inFlight{0};
  std::atomic<bool> overlapped{false};
  f.Respond([&](const Report& q) {
    if (++inFlight > 1) overlapped = true;
    Report r = DoneReply(q);
    r[5] = q[5];
    r[6] = q[6];
    --inFlight;
    return std::vector<Report>{r};
  });
  auto worker = [&](std::uint8_t tag) {
    for (int i = 0; i < 200; ++i) {
      Report q = MakeReport({0xFD, 0xA5, 0x01, 0, 0, tag, static_cast<std::uint8_t>(i)});
      Report reply{};
      ASSERT_EQ(f.link->Request(q, reply, 1000), kOk);
      ASSERT_EQ(reply[5], tag);
      ASSERT_EQ(reply[6], static_cast<std::uint8_t>(i));
    }
  };
  std::thread a(worker, 1), b(worker, 2);
  a.join();
  b.join();
  EXPECT_FALSE(overlapped);
}

// Records each handler call's arguments under a mutex, so calls made from any thread can be
// collected and read afterwards.
struct Seen {
  std::mutex m;
  std::vector<std::vector<int>> calls;
  void Add(std::vector<int> v) {
    std::lock_guard l(m);
    calls.push_back(std::move(v));
  }
};

// One report of each unsolicited kind is passed straight to DispatchReport. Each handler must get
// exactly one call with its fields decoded.
TEST(HidLinkDispatch, UnsolicitedReportsReachTheirHandlers) {
  LinkFixture f;
  Seen pen, hotkey, position, status, raw;
  f.link->SetPenBoxHandler([&](int a, int b, int c, int d, int e, int g) {
    pen.Add({a, b, c, d, e, g});
  });
  // The point packs x in the low 16 bits and y in the high 16 bits; keys[0] and keys[3] sample the
  // key list.
  f.link->SetHotkeyEventHandler([&](int b5, int zone, std::uint32_t p, const KeyCombo& k) {
    hotkey.Add({b5, zone, int(p & 0xFFFF), int(p >> 16), k.keys[0].index, k.keys[0].code,
                k.keys[3].index, k.keys[3].code});
  });
  f.link->SetHotkeyPositionHandler([&](int kind, std::uint32_t p) {
    position.Add({kind, int(p & 0xFFFF), int(p >> 16)});
  });
  f.link->SetSignalStatusHandler([&](int a, int b, int c, int d, int e) {
    status.Add({a, b, c, d, e});
  });
  f.link->SetRawReportHandler([&](const Report& r) { raw.Add({r[0], r[63]}); });

  // Bytes 5 and 6 become the first two hotkey arguments, 9 and 17. Key entries take two bytes each
  // from byte 20: index 5 and code 0x41, then index 7 and code 0x42 at byte 26.
  Report hk = MakeReport({0xFD, 0xAB, 0x02, 0, 0, 9, 17});
  hk[16] = 0x40;  // x = 0x0140 = 320 -> 320 / 32 + 1 = 11
  hk[17] = 0x01;
  hk[18] = 0x20;  // y = 32 -> 2
  hk[20] = 5;
  hk[21] = 0x41;
  hk[26] = 7;
  hk[27] = 0x42;
  // Byte 4 is 1, a position report of kind 3. x is 0x0400 from bytes 6 and 7, and y is 0x0040 from
  // bytes 8 and 9, both little-endian. Scaled as (v >> 5) + 1, they give 33 and 3.
  Report pos = MakeReport({0xFD, 0xAB, 0x02, 0, 1, 3, 0x00, 0x04, 0x40, 0x00});
  Report raw64 = MakeReport({0x5A});
  raw64[63] = 0x77;
  // For the status report, bytes 4 to 6 give 1, 2 and 3, and bytes 7-8 and 9-10 read big-endian
  // give 0x0102 and 0x0304.
  for (const Report& r :
       {MakeReport({0xFD, 0xAC, 0x00, 0, 0, 0, 1, 2, 3, 4, 5}), hk, pos,
        MakeReport({0xFD, 0xA6, 0x00, 0, 1, 2, 3, 0x01, 0x02, 0x03, 0x04}), raw64}) {
    f.link->DispatchReport(r);
  }
  ASSERT_EQ(pen.calls.size(), 1u);
  EXPECT_EQ(pen.calls[0], (std::vector<int>{1, 2, 3, 4, 5, 6}));
  ASSERT_EQ(hotkey.calls.size(), 1u);
  // release 0 (no device yet) is not 0x1910: coordinates are scaled
  EXPECT_EQ(hotkey.calls[0], (std::vector<int>{9, 17, 11, 2, 5, 0x41, 7, 0x42}));
  ASSERT_EQ(position.calls.size(), 1u);
  EXPECT_EQ(position.calls[0], (std::vector<int>{3, (0x400 >> 5) + 1, (0x40 >> 5) + 1}));
  ASSERT_EQ(status.calls.size(), 1u);
  EXPECT_EQ(status.calls[0], (std::vector<int>{1, 2, 3, 0x0102, 0x0304}));
  ASSERT_EQ(raw.calls.size(), 1u);
  // The raw handler sees the whole 64-byte report, as byte 63 shows.
  EXPECT_EQ(raw.calls[0], (std::vector<int>{0x5A, 0x77}));
}

// The hotkey event keeps x 0x40 unscaled at release 0x1910 but scales it at 0x4401: (0x40 >> 5) +
// 1 = 3. The position report keeps it unscaled at 0x4400 but scales it at 0x43FF.
TEST(HidLinkDispatch, CoordinatesFollowTheReleaseNumber) {
  Report hk = MakeReport({0xFD, 0xAB, 0x02, 0, 0});
  hk[16] = 0x40;
  Report pos = MakeReport({0xFD, 0xAB, 0x02, 0, 1, 0, 0x40});
  EXPECT_EQ(DecodeHotkeyEvent(hk, 0x1910).point & 0xFFFF, 0x40u);
  EXPECT_EQ(DecodeHotkeyEvent(hk, 0x4401).point & 0xFFFF, 3u);
  EXPECT_EQ(DecodeHotkeyPosition(pos, 0x4400).point & 0xFFFF, 0x40u);
  EXPECT_EQ(DecodeHotkeyPosition(pos, 0x43FF).point & 0xFFFF, 3u);
}

// An image block's reply may be read by the requester itself rather than the reader thread;
// whatever else comes meanwhile still reaches its handler, and never two handlers at once.
TEST(HidLinkDispatch, ReportsAmongImageBlockRepliesReachTheirHandlersOneAtATime) {
  // A boot-loader device answers each 0xFB request with a pen-box report on either side of its
  // reply. All 300 requests must succeed, and all 600 pen-box reports must reach the handler, one
  // call at a time.
  LinkFixture f(false);
  f.transport->AddDevice(FrameEntry("/dev/hidraw3", 0x1101, 0xFFFF, 0x1809));
  int calls = 0;  // plain on purpose: the thread sanitizer sees calls that overlap
  std::atomic<int> handled{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  f.link->SetPenBoxHandler([&](int, int, int, int, int, int) {
    // inside counts handler calls in progress, so a value above one means two calls overlapped.
    if (++inside > 1) overlapped = true;
    ++calls;
    --inside;
    ++handled;
  });
  f.Respond([](const Report& q) {
    // Unsolicited reports before and after the reply, as a frame might send them any time.
    return std::vector<Report>{MakeReport({0xFD, 0xAC, 0x00}), DoneReply(q),
                               MakeReport({0xFD, 0xAC, 0x00})};
  });
  constexpr int kBlocks = 300;
  for (int i = 0; i < kBlocks; ++i) {
    Report reply{};
    ASSERT_EQ(
        f.link->Request(MakeReport({0xFB, 0xA0, 0x02, 0, 0, static_cast<std::uint8_t>(i), 56}),
                        reply, 400),
        kOk)
        << "block " << i;
    EXPECT_EQ(reply[2], 0x82);
  }
  // Pen-box reports that follow the last reply may be handled after Request returns, so the count
  // is polled.
  ASSERT_TRUE(testing::WaitFor([&] { return handled == 2 * kBlocks; }))
      << handled << " of " << 2 * kBlocks;
  EXPECT_EQ(calls, 2 * kBlocks);
  EXPECT_FALSE(overlapped);
}

// The request has the same bytes as a pen-box report. The pen-box report that arrives first must
// go to the handler, and only the DoneReply with status 0x80 completes the request.
TEST(HidLinkDispatch, UnsolicitedReportDuringARequestIsNotTakenAsItsReply) {
  LinkFixture f;
  std::atomic<int> pens{0};
  f.link->SetPenBoxHandler([&](int, int, int, int, int, int) { ++pens; });
  f.Respond([](const Report& q) {
    return std::vector<Report>{MakeReport({0xFD, 0xAC, 0x00}), DoneReply(q)};
  });
  Report reply{};
  ASSERT_EQ(f.link->Request(MakeReport({0xFD, 0xAC, 0x00}), reply, 200), kOk);
  EXPECT_EQ(reply[2], 0x80);
  EXPECT_EQ(pens.load(), 1);
}

// listPrograms supplies running program names. Once an exact sibling name appears, requests fail
// with ERR_OTHER_TOOL while the device stays open. Names that differ in case or suffix do not
// count, so requests work again.
TEST(HidLinkSiblings, StandsAsideWhileASiblingToolRuns) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(FrameEntry());
  transport->SetResponder(AnswerAll());
  std::mutex m;
  std::vector<std::string> programs = {"bash"};
  LinkOptions o = TestLinkOptions(transport);
  o.watchProcesses = true;
  o.watchInterval = std::chrono::milliseconds(10);
  o.ownProgramName = "ostrel";
  // m guards programs because the test changes the list while the link may call listPrograms.
  o.listPrograms = [&] {
    std::lock_guard l(m);
    return programs;
  };
  CHidLink link(std::move(o));
  Report reply{};
  ASSERT_EQ(link.Request(kIdentity, reply, 100), kOk);
  {
    std::lock_guard l(m);
    programs.push_back("Calibration.exe");
  }
  ASSERT_TRUE(testing::WaitFor([&] { return link.OtherToolRunning(); }));
  EXPECT_EQ(link.Request(kIdentity, reply, 100), ERR_OTHER_TOOL);
  EXPECT_TRUE(link.IsOpen()) << "the handle stays open while standing aside";
  {
    std::lock_guard l(m);
    programs = {"calibration.exe", "OstrelTest_D.exe.bak"};  // names match exactly only
  }
  ASSERT_TRUE(testing::WaitFor([&] { return !link.OtherToolRunning(); }));
  EXPECT_EQ(link.Request(kIdentity, reply, 100), kOk);
}

// A sibling that runs already when the link is made is seen before the first request, not a
// watch interval later.
TEST(HidLinkSiblings, ASiblingRunningAtTheStartIsSeenBeforeTheFirstRequest) {
  // The watch interval is far beyond the test's length, so the sibling can only be seen by a check
  // made no later than the first request. The request fails and nothing is written.
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(FrameEntry());
  transport->SetResponder(AnswerAll());
  LinkOptions o = TestLinkOptions(transport);
  o.watchProcesses = true;
  o.watchInterval = std::chrono::hours(1);
  o.ownProgramName = "ostrel";
  o.listPrograms = [] { return std::vector<std::string>{"init", "OstrelTest_D.exe"}; };
  CHidLink link(std::move(o));
  Report reply{};
  EXPECT_EQ(link.Request(kIdentity, reply, 100), ERR_OTHER_TOOL);
  EXPECT_TRUE(transport->Written().empty());
}

// When ownProgramName equals the listed name, the link does not stand aside. The 60 ms sleep gives
// the 10 ms watch several rounds to run first.
TEST(HidLinkSiblings, ASiblingNeverStandsAsideForItself) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(FrameEntry());
  transport->SetResponder(AnswerAll());
  LinkOptions o = TestLinkOptions(transport);
  o.watchProcesses = true;
  o.watchInterval = std::chrono::milliseconds(10);
  o.ownProgramName = "OstrelTest_D.exe";
  o.listPrograms = [] { return std::vector<std::string>{"OstrelTest_D.exe"}; };
  CHidLink link(std::move(o));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Report reply{};
  EXPECT_EQ(link.Request(kIdentity, reply, 100), kOk);
}

// Two links open the same lock file separately. While the first link's request is held inside the
// responder, the second gets ERR_BUSY. Once the first request is released, the second succeeds.
TEST(HidLinkLock, LockFileIsSharedBetweenLinks) {
  // The process id keeps the lock path apart from other test processes running at once.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ostrel-lock-" + std::to_string(::getpid())))
          .string();
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(FrameEntry());
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  transport->SetResponder([&](const Report& q) {
    // Only the first link sends sub-command 0x01; kIdentity's is 0x00, so the second link's
    // requests are answered at once.
    if (q[2] == 0x01) {  // the first link's slow request
      holding = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::vector<Report>{DoneReply(q)};
  });
  LinkOptions a = TestLinkOptions(transport);
  a.lockFile = path;
  LinkOptions b = TestLinkOptions(transport);
  b.lockFile = path;  // a separate open file: the same as another process
  CHidLink first(std::move(a)), second(std::move(b));
  std::thread slow([&] {
    Report reply{};
    EXPECT_EQ(first.Request(MakeReport({0xFD, 0xA3, 0x01}), reply, 2000), kOk);
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Report reply{};
  EXPECT_EQ(second.Request(kIdentity, reply, 50), ERR_BUSY);
  release = true;
  slow.join();
  EXPECT_EQ(second.Request(kIdentity, reply, 200), kOk);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace ostrel
