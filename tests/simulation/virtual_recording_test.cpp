// Fingers on the virtual frame, its raw scan output recorded through the link, and the
// recording replayed without a window: what the replay finds follows the fingers.
#include <gtest/gtest.h>

#include <cmath>

#include "scan_rig.h"
#include "sim_fixture.h"
#include "simulation/default_extraction.h"
#include "simulation/frame_ops.h"
#include "simulation/headless_replay.h"
#include "simulation/live_recording.h"
#include "simulation/run_setup.h"

namespace ostrel {
namespace {

using testing::ScanRig;
using testing::TempFolder;
using testing::WaitFor;

struct RecordingTest : ::testing::Test {
  ScanRig rig;
  TempFolder dir;
  std::string path = dir.File("data.dat");
  std::unique_ptr<TouchExtraction> extraction = MakeTouchExtraction();
  ScanPipeline pipeline{*extraction};
  LiveRecording live{*rig.device, pipeline};
  RunLayout layout;

  RecordingTest() {
    live.SetSleep([](std::chrono::milliseconds) {});
    const RunSetup setup = PrepareRun(*rig.device, layout);
    EXPECT_EQ(setup.status, RunSetupStatus::kReady) << setup.message;
    pipeline.BeginRun(layout.model);
  }

  // `n` scanned frames, each waited for: a handle's queue holds a few frames only, as a HID
  // driver's does.
  void Scan(int n) {
    for (int i = 0; i < n; ++i) {
      const std::uint64_t before = live.FramesRecorded();
      rig.Beats(1);
      ASSERT_TRUE(WaitFor([&] { return live.FramesRecorded() == before + 1; }));
    }
  }

  // Replays the recording in a run of its own.
  std::vector<FrameSummary> Replay() {
    auto replayExtraction = MakeTouchExtraction();
    ScanPipeline replayPipeline(*replayExtraction);
    replayPipeline.BeginRun(layout.model);
    HeadlessReplay replay(replayPipeline);
    std::string error;
    EXPECT_TRUE(replay.Open(path, &error)) << error;
    std::vector<FrameSummary> frames;
    FrameSummary f;
    while (replay.Next(f)) frames.push_back(f);
    return frames;
  }
};

TEST_F(RecordingTest, WhatTheReplayFindsFollowsTheFingers) {
  std::string error;
  ASSERT_TRUE(live.Start(kRawScanAdc, path, false, &error)) << error;
  Scan(2);
  const vf::GlassPoint first{500.0, 400.0};
  const vf::GlassPoint second{560.0, 430.0};
  const int id = *rig.frame->PutFinger(first, 10.0);
  Scan(3);
  ASSERT_TRUE(rig.frame->MoveFinger(id, second));
  Scan(3);
  ASSERT_TRUE(rig.frame->LiftFinger(id));
  Scan(2);
  ASSERT_TRUE(live.Stop(&error)) << error;

  const std::vector<FrameSummary> frames = Replay();
  ASSERT_EQ(frames.size(), 10u);
  const auto near = [](const OutlinePoint& p, vf::GlassPoint at, double mm) {
    return std::hypot(p.x - at.x, p.y - at.y) < mm;
  };
  for (int i = 0; i < 10; ++i) {
    const FrameSummary& f = frames[i];
    EXPECT_EQ(f.frame, i + 1);
    EXPECT_EQ(f.frameNumber, i);
    const bool down = i >= 2 && i < 8;
    const vf::GlassPoint at = i < 5 ? first : second;
    if (down) {
      EXPECT_GT(f.blocked[kScanX], 0) << i;
      EXPECT_GT(f.blocked[kScanY], 0) << i;
      ASSERT_EQ(f.reported.size(), 1u) << i;
      EXPECT_TRUE(near(f.reported[0], at, 0.5))
          << i << ": " << f.reported[0].x << ", " << f.reported[0].y;
      if (extraction->Locates()) {
        EXPECT_TRUE(std::any_of(f.touches.begin(), f.touches.end(), [&](const TouchRecord& t) {
          return near({t.x / 4.0f, t.y / 4.0f}, at, 3.0);
        })) << i;
      }
    } else {
      EXPECT_EQ(f.blocked, (std::array<int, 2>{0, 0})) << i;
    }
    if (!extraction->Locates()) {
      EXPECT_TRUE(f.touches.empty());
    }
  }
  // The lift is reported once, where the finger was last.
  ASSERT_EQ(frames[8].reported.size(), 1u);
  EXPECT_TRUE(near(frames[8].reported[0], second, 0.5));
  EXPECT_TRUE(frames[9].reported.empty());
  // The live processing saw the same frames.
  EXPECT_EQ(pipeline.FrameCounter(), 10);
}

TEST_F(RecordingTest, AFrameLimitEndsTheRecordingAtAWholeFrame) {
  live.SetFrameLimit(3);
  std::string error;
  ASSERT_TRUE(live.Start(kRawScanPit, path, false, &error)) << error;
  rig.frame->PutFinger({300.0, 300.0}, 20.0);
  rig.Beats(6);
  ASSERT_TRUE(WaitFor([&] { return live.FramesRecorded() == 3; }));
  // Stop's request is answered after the reports before it have been handed over.
  ASSERT_TRUE(live.Stop(&error)) << error;
  EXPECT_EQ(live.FramesRecorded(), 3u);
  const std::vector<FrameSummary> frames = Replay();
  ASSERT_EQ(frames.size(), 3u);
  const auto bytes = testing::ReadFile(path);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[bytes.size() - kReportSize], kRecordFrameEnd) << "ends with a frame end";
  EXPECT_GT(frames[2].blocked[kScanX], 0);
  rig.frame->LiftAllFingers();
  rig.Beats(2);
  EXPECT_TRUE(rig.frame->FingersIdle()) << "the frame's raw scan output is off again";
}

}  // namespace
}  // namespace ostrel
