/*
 * Checks the raw-scan requests sent to the frame byte for byte, and how scan-offset replies are
 * read. It then checks how PrepareRun builds a run layout from a scripted frame. Last, it checks
 * how LiveRecording switches the frame's raw output on and off while writing every scan report to
 * a file and feeding the pipeline. Each request goes through a LinkFixture whose scripted
 * transport answers written reports with a responder. The live tests replace the sleep, so the
 * settle pause before stopping can be checked without waiting.
 */
#include "simulation/frame_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

#include "fake_extraction.h"
#include "link/errors.h"
#include "sim_fixture.h"
#include "simulation/live_recording.h"
#include "simulation/run_setup.h"
#include "support/link_fixture.h"

namespace ostrel {
namespace {

using testing::Bytes;
using testing::DoneReply;
using testing::FakeExtraction;
using testing::FrameEnd;
using testing::Levels;
using testing::LinkFixture;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Answers every request with the done reply DoneReply builds for it, so each call completes at
// once.
ScriptedTransport::Responder AnswerDone() {
  return [](const Report& q) { return std::vector<Report>{DoneReply(q)}; };
}

TEST(RawScanRequests, ByteExact) {
  struct Case {
    const char* what;
    std::function<int(CTouchDevice&)> run;
    Report expected;
  };
  // Both offset cases share this list through the lambdas' reference capture; its contents are not
  // checked here.
  std::vector<int> offsets;
  const Case cases[] = {
      {"ADC output", [](CTouchDevice& d) { return SetRawScanOutput(d, kRawScanAdc); },
       MakeReport({0xFD, 0xA8, 0x12, 0, 0, 1})},
      {"PIT output", [](CTouchDevice& d) { return SetRawScanOutput(d, RawScanModeOfKind(1)); },
       MakeReport({0xFD, 0xA8, 0x12, 0, 0, 2})},
      {"output off", [](CTouchDevice& d) { return SetRawScanOutput(d, kRawScanOff); },
       MakeReport({0xFD, 0xA8, 0x12, 0, 0, 0})},
      {"X offsets", [&](CTouchDevice& d) { return ReadScanOffsets(d, kScanX, offsets); },
       MakeReport({0xFD, 0xA8, 0x13, 0, 0, 0})},
      {"Y offsets", [&](CTouchDevice& d) { return ReadScanOffsets(d, kScanY, offsets); },
       MakeReport({0xFD, 0xA8, 0x13, 0, 0, 1})},
  };
  // Each case gets a fresh fixture, so Written holds only the one report that case sends.
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond(AnswerDone());
    c.run(*f.device);
    const auto written = f.transport->Written();
    ASSERT_EQ(written.size(), 1u) << c.what;
    EXPECT_EQ(written[0], c.expected) << c.what;
  }
}

// Puts the status in byte 2 and the count in byte 5, then copies the list from byte 6 on, dropping
// whatever would run past the report's end.
Report OffsetsReply(std::uint8_t status, std::uint8_t count, std::vector<std::uint8_t> bytes) {
  Report r = MakeReport({0xFD, 0xA8, status, 0, 0, count});
  for (std::size_t i = 0; i < bytes.size() && 6 + i < kReportSize; ++i) r[6 + i] = bytes[i];
  return r;
}

TEST(ScanOffsetsReply, ReadAsSignedBytesOnlyFromAValidReply) {
  struct Case {
    const char* what;
    Report reply;
    int result;
    std::vector<int> offsets;
  };
  const std::vector<int> untouched{99};
  std::vector<std::uint8_t> many(58, 0x02);
  // The first status is the one read as valid. Bytes are read as signed, so 0xFC gives -4. A count
  // of 200 yields only the 58 bytes after byte 6. Each failing case must leave the list at its
  // untouched {99}.
  const Case cases[] = {
      {"valid", OffsetsReply(0x93, 5, {0xFC, 0xFE, 0x00, 0x02, 0x04}), kOk, {-4, -2, 0, 2, 4}},
      {"empty list", OffsetsReply(0x93, 0, {}), kOk, {}},
      {"a count past the reply is cut to its room", OffsetsReply(0x93, 200, many), kOk,
       std::vector<int>(58, 2)},
      {"not done", OffsetsReply(0x02, 3, {1, 2, 3}), ERR_NO_REPLY, untouched},
      // Completes the request (the sub-command itself) without being the valid answer.
      {"another status", OffsetsReply(0x13, 3, {1, 2, 3}), ERR_NO_REPLY, untouched},
      {"no answer to this request", OffsetsReply(0x92, 3, {1, 2, 3}), ERR_OTHER_PROGRAM, untouched},
  };
  for (const Case& c : cases) {
    LinkFixture f;
    f.Respond([&](const Report&) { return std::vector<Report>{c.reply}; });
    std::vector<int> offsets = untouched;
    EXPECT_EQ(ReadScanOffsets(*f.device, kScanX, offsets), c.result) << c.what;
    EXPECT_EQ(offsets, c.offsets) << c.what;
  }
}

TEST(RawScanOutputReply, RefusalAndAMissingFrame) {
  LinkFixture refusing;
  refusing.Respond([](const Report&) {
    return std::vector<Report>{MakeReport({0xFD, 0xA8, 0x02})};
  });
  // The status byte that ReadScanOffsets treats as no reply counts as a refusal for the output
  // switch.
  EXPECT_EQ(SetRawScanOutput(*refusing.device, kRawScanAdc), ERR_REFUSED);

  // Without a frame, both calls report no device and leave the offsets list as it was.
  LinkFixture none(false);
  std::vector<int> offsets{7};
  EXPECT_EQ(SetRawScanOutput(*none.device, kRawScanAdc), ERR_NO_DEVICE);
  EXPECT_EQ(ReadScanOffsets(*none.device, kScanY, offsets), ERR_NO_DEVICE);
  EXPECT_EQ(offsets, std::vector<int>{7});
}

// A frame answering the device-information query and the offset requests.
struct SimFrame {
  // Replies are keyed by a request's group and sub-command bytes, while offsets holds a separate
  // reply for each axis.
  std::map<std::pair<int, int>, Report> replies;
  std::array<Report, 2> offsets{};

  // Writes the lamp counts low byte first into bytes 48 to 51 and gives both axes the same offset
  // list.
  SimFrame(int xLamps, int yLamps, const std::vector<std::uint8_t>& offsetBytes) {
    Report& id = Reply(0xA3, 0x00);
    id[22] = 0x01, id[23] = 0x44;
    Reply(0xA3, 0x01);
    Report& lamps = Reply(0xA5, 0x00);
    lamps[48] = static_cast<std::uint8_t>(xLamps),
    lamps[49] = static_cast<std::uint8_t>(xLamps >> 8);
    lamps[50] = static_cast<std::uint8_t>(yLamps),
    lamps[51] = static_cast<std::uint8_t>(yLamps >> 8);
    Report& edge = Reply(0xA8, 0x10);
    edge[13] = 1;   // X cut at the start
    edge[17] = 12;  // X corner start
    edge[21] = 14;  // Y corner start
    Reply(0xA3, 0x08);
    for (int axis = 0; axis < 2; ++axis) {
      offsets[axis] =
          OffsetsReply(0x93, static_cast<std::uint8_t>(offsetBytes.size()), offsetBytes);
    }
  }
  // Creates or reuses the entry for a request and writes its header with 0x80 added to the
  // sub-command; callers fill in the rest.
  Report& Reply(std::uint8_t group, std::uint8_t sub) {
    Report& r = replies[{group, sub}];
    r[0] = 0xFD;
    r[1] = group;
    r[2] = static_cast<std::uint8_t>(sub + 0x80);
    return r;
  }
  // Captures this, so the SimFrame must outlive every request the transport answers. Offset
  // requests are told apart by the axis in byte 5, and a request with no entry gets no reply.
  ScriptedTransport::Responder Responder() {
    return [this](const Report& q) {
      if (q[1] == 0xA8 && q[2] == 0x13 && q[5] < 2) return std::vector<Report>{offsets[q[5]]};
      auto it = replies.find({q[1], q[2]});
      if (it == replies.end()) return std::vector<Report>{};
      return std::vector<Report>{it->second};
    };
  }
};

TEST(RunSetup, ReadsTheFrameAndBuildsItsModel) {
  LinkFixture f;
  SimFrame frame(100, 60, {0xFE, 0x00, 0x02});
  f.Respond(frame.Responder());
  RunLayout layout;
  const RunSetup r = PrepareRun(*f.device, layout);
  ASSERT_EQ(r.status, RunSetupStatus::kReady) << r.message;
  EXPECT_EQ(layout.xOffsets, (std::vector<int>{-2, 0, 2}));
  EXPECT_EQ(layout.model.Axis(kScanX).lampCount, 100);
  // first comes from byte 13 of the edge reply, and the Y lamp 0 position of 14 comes from byte
  // 21.
  EXPECT_EQ(layout.model.Axis(kScanX).first, 1);
  EXPECT_EQ(layout.model.EmitterCount(kScanX), 53);
  EXPECT_EQ(layout.model.Axis(kScanY).lampCount, 60);
  EXPECT_FLOAT_EQ(layout.model.LampPosition(kScanY, 0), 14.0f);
}

TEST(RunSetup, AFrameThatCannotBeReadOrModelled) {
  {
    LinkFixture f;
    SimFrame frame(100, 60, {0xFE, 0x00, 0x02});
    // Changes the status byte of the Y reply only, so X is read and Y fails with no reply.
    frame.offsets[kScanY][2] = 0x02;  // the Y list is not there
    f.Respond(frame.Responder());
    RunLayout layout;
    const RunSetup r = PrepareRun(*f.device, layout);
    EXPECT_EQ(r.status, RunSetupStatus::kDeviceFailed);
    EXPECT_EQ(r.linkError, ERR_NO_REPLY);
    // rfind from position 0 only checks that the message starts with kOpenDeviceFailedText.
    EXPECT_EQ(r.message.rfind(kOpenDeviceFailedText, 0), 0u) << r.message;
    EXPECT_EQ(r.reason, "the frame did not give its Y scan offsets: no reply (39)");
    EXPECT_FALSE(r.noFrame);
  }
  {
    LinkFixture f;
    std::vector<std::uint8_t> wide;
    // Offsets -56 to 56 in steps of 2 make 57 bytes, which still fit in the reply, so the refusal
    // comes from building the layout for 300 by 200 lamps.
    for (int o = -56; o <= 56; o += 2) wide.push_back(static_cast<std::uint8_t>(o));
    SimFrame frame(300, 200, wide);
    f.Respond(frame.Responder());
    RunLayout layout;
    const RunSetup r = PrepareRun(*f.device, layout);
    EXPECT_EQ(r.status, RunSetupStatus::kLayoutRefused);
    EXPECT_NE(r.message.find("X 300 lamps"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("7000"), std::string::npos) << r.message;
  }
}

// Members are built in declaration order, so the link fixture and the pipeline exist before
// LiveRecording takes references to them.
struct LiveTest : ::testing::Test {
  TempFolder dir;
  std::string path = dir.File("data.dat");
  LinkFixture f;
  FakeExtraction extraction;
  ScanPipeline pipeline{extraction};
  LiveRecording live{*f.device, pipeline};
  std::vector<std::chrono::milliseconds> sleeps;

  LiveTest() {
    pipeline.BeginRun(testing::SmallModel());
    // Sleeps are recorded instead of taken, and every request is answered as done.
    live.SetSleep([this](std::chrono::milliseconds d) { sleeps.push_back(d); });
    f.Respond(AnswerDone());
  }
};

TEST_F(LiveTest, RecordsRawReportsAsReceivedAndProcessesThem) {
  std::string error;
  ASSERT_TRUE(live.Start(kRawScanPit, path, false, &error)) << error;
  const std::vector<Report> raw = {Levels(0, 0, 1), FrameEnd(), Levels(0, 70, 2), FrameEnd(),
                                   MakeReport({0x02, 1, 2, 3})};
  // Two frame ends complete two frames; the last report is still recorded but ends no frame.
  for (const Report& r : raw) f.link->DispatchReport(r);
  f.link->DispatchReport(MakeReport({0xFD, 0xA3, 0x80}));  // a reply is no scan record
  EXPECT_EQ(pipeline.FrameCounter(), 2);
  ASSERT_TRUE(live.Stop(&error)) << error;

  // The file holds the scan reports exactly as dispatched, without the reply. The frame was told
  // to switch output to the PIT byte on start and back to off on stop.
  EXPECT_EQ(ReadFile(path), Bytes(raw));
  EXPECT_EQ(f.transport->Written(), (std::vector<Report>{MakeReport({0xFD, 0xA8, 0x12, 0, 0, 2}),
                                                         MakeReport({0xFD, 0xA8, 0x12, 0, 0, 0})}));
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{LiveRecording::kSettleBeforeStop});
  // The handler is gone with the run, and a delivery still under way is dropped.
  f.link->DispatchReport(FrameEnd());
  live.OnRawReport(FrameEnd());
  EXPECT_EQ(pipeline.FrameCounter(), 2);
  EXPECT_EQ(ReadFile(path), Bytes(raw));
}

TEST_F(LiveTest, ReportsFromTheReaderThreadAreRecordedInOrder) {
  std::string error;
  ASSERT_TRUE(live.Start(kRawScanAdc, path, false, &error)) << error;
  std::vector<Report> raw;
  for (int i = 0; i < 100; ++i) {
    raw.push_back(Levels(0, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)));
    raw.push_back(FrameEnd());
  }
  // Injected reports arrive through the transport's reader thread, so the test polls every
  // millisecond, for up to 20 seconds, until the hundredth frame arrives.
  for (const Report& r : raw) f.transport->Inject(r);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (pipeline.FrameCounter() < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(pipeline.FrameCounter(), 100);
  ASSERT_TRUE(live.Stop(&error)) << error;
  EXPECT_EQ(ReadFile(path), Bytes(raw));
}

TEST_F(LiveTest, AnExistingRecordingStopsTheStartBeforeTheFrameIsTold) {
  WriteFile(path, {1, 2, 3});
  std::string error;
  // Without overwrite, an existing file fails the start before any request is sent or any handler
  // is set, and the file keeps its three bytes.
  EXPECT_FALSE(live.Start(kRawScanAdc, path, false, &error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  EXPECT_TRUE(f.transport->Written().empty());
  f.link->DispatchReport(FrameEnd());
  EXPECT_EQ(pipeline.FrameCounter(), 0);
  EXPECT_EQ(ReadFile(path), (std::vector<std::uint8_t>{1, 2, 3}));

  // With overwrite the start succeeds, and since no report arrives, stopping leaves an empty file.
  ASSERT_TRUE(live.Start(kRawScanAdc, path, true, &error)) << error;
  EXPECT_TRUE(live.Stop(&error)) << error;
  EXPECT_TRUE(ReadFile(path).empty());
}

TEST(LiveRecordingStart, AFrameThatDoesNotSwitchLeavesNothingBehind) {
  struct Case {
    const char* what;
    bool frameThere;
    const char* says;
  };
  // A frame that refuses and a missing frame must both fail the start with matching text, leave
  // the recording stopped, create no file and count no frame.
  for (const Case& c : {Case{"refused", true, "refused"}, Case{"no frame", false, "no device"}}) {
    TempFolder dir;
    LinkFixture f(c.frameThere);
    f.Respond([](const Report&) { return std::vector<Report>{MakeReport({0xFD, 0xA8, 0x02})}; });
    FakeExtraction extraction;
    ScanPipeline pipeline(extraction);
    LiveRecording live(*f.device, pipeline);
    std::string error;
    EXPECT_FALSE(live.Start(kRawScanAdc, dir.File("data.dat"), false, &error)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(live.Running());
    EXPECT_TRUE(dir.Names().empty()) << c.what;
    f.link->DispatchReport(FrameEnd());
    EXPECT_EQ(pipeline.FrameCounter(), 0) << c.what;
  }
}

}  // namespace
}  // namespace ostrel
