/*
 * Tests ScanReplay, which plays a recording file through a ScanPipeline one tick at a time. Each
 * tick returns what happened and how long to wait before the next one. A pass plays every whole
 * frame, then ends and starts again from the first frame with the frame counter restarted. Pause,
 * single steps either way, speed, a missing file and stopping are all handled between ticks.
 * ReplayWorker calls Tick on its own thread until it is stopped.
 */
#include "simulation/scan_replay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_extraction.h"
#include "sim_fixture.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FakeExtraction;
using testing::FrameEnd;
using testing::Levels;
using testing::SmallModel;
using testing::TempFolder;
using testing::WriteFile;

// Frame f (from 1) holds f level records numbered f, then its frame end: frames of
// different lengths, each telling its number.
std::vector<Report> Frames(int n) {
  std::vector<Report> v;
  for (int f = 1; f <= n; ++f) {
    // Frame f is f + 1 records long, so Frames(3) is 2 + 3 + 4 = 9 records.
    for (int i = 0; i < f; ++i) v.push_back(Levels(0, 70, static_cast<std::uint8_t>(f)));
    v.push_back(FrameEnd());
  }
  return v;
}

// Members are built in declaration order: the file name before the replay that reads it, and the
// extraction before the pipeline that uses it.
struct ReplayTest : ::testing::Test {
  TempFolder dir;
  std::string path = dir.File("data.dat");
  FakeExtraction extraction;
  ScanPipeline pipeline{extraction};
  ScanReplay replay{pipeline, path};

  ReplayTest() { pipeline.BeginRun(SmallModel()); }

  // One tick, then the repaint that follows a frame; returns the frame shown (its number
  // and the frame counter) or -1, -1 when no frame was processed.
  std::pair<int, int> Tick(ReplayEvent expected) {
    const ReplayTick t = replay.Tick();
    EXPECT_EQ(t.event, expected);
    if (t.event != ReplayEvent::kFrame) return {-1, -1};
    SimulationPicture p;
    // Taking the picture with the model drawn lets the next frame be located instead of skipped.
    pipeline.TakePicture(p, true);
    return {p.frameNumber, p.frameCounter};
  }
};

TEST_F(ReplayTest, PlaysEveryFrameThenStartsAgain) {
  WriteFile(path, Bytes(Frames(3)));
  replay.SetSpeed(7);
  for (int f = 1; f <= 3; ++f) {
    const ReplayTick t = replay.Tick();
    ASSERT_EQ(t.event, ReplayEvent::kFrame);
    // SetSpeed(7) makes each frame wait 7 ms.
    EXPECT_EQ(t.wait, 7ms);
    SimulationPicture p;
    pipeline.TakePicture(p, true);
    EXPECT_EQ(p.frameNumber, f);
    EXPECT_EQ(p.frameCounter, f);
  }
  const ReplayTick end = replay.Tick();
  EXPECT_EQ(end.event, ReplayEvent::kPassEnded);
  EXPECT_EQ(end.wait, ScanReplay::kBetweenPasses);
  // The second pass starts again at frame 1 with the counter back at 1, and the extraction has
  // seen 3 + 1 frames.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
  EXPECT_EQ(replay.Passes(), 2);
  EXPECT_EQ(extraction.calls.size(), 4u);
}

TEST_F(ReplayTest, PauseStepForwardAndBack) {
  WriteFile(path, Bytes(Frames(4)));
  Tick(ReplayEvent::kFrame);
  Tick(ReplayEvent::kFrame);
  replay.TogglePause();
  const ReplayTick paused = replay.Tick();
  EXPECT_EQ(paused.event, ReplayEvent::kPaused);
  EXPECT_EQ(paused.wait, ScanReplay::kPausedPoll);

  replay.StepForward();
  // While paused, one StepForward plays exactly one frame, and the next tick is paused again.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(3, 3));
  Tick(ReplayEvent::kPaused);
  replay.StepBack();
  // A step back plays the frame before the one shown, with the counter going back too.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(2, 2));
  Tick(ReplayEvent::kPaused);
  replay.StepBack();
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
  replay.StepForward();
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(2, 2));

  replay.TogglePause();
  // After pausing ends, play goes on from the frame reached by stepping.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(3, 3));
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(4, 4));
}

TEST_F(ReplayTest, StepBackInTheFirstFrameStartsThePassAgain) {
  WriteFile(path, Bytes(Frames(3)));
  Tick(ReplayEvent::kFrame);
  replay.TogglePause();
  replay.StepBack();
  const ReplayTick t = replay.Tick();
  // Frame 1 has no frame before it, so the step back ends the pass instead.
  EXPECT_EQ(t.event, ReplayEvent::kPassEnded);
  EXPECT_EQ(t.wait, ScanReplay::kBetweenPasses);
  // The step is still pending: the new pass shows the first frame and waits there.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
  EXPECT_EQ(replay.Passes(), 2);
  Tick(ReplayEvent::kPaused);
}

TEST_F(ReplayTest, AFileOfOnlyFrameEndsCountsFramesAndLocatesNothing) {
  WriteFile(path, Bytes({FrameEnd(), FrameEnd(), FrameEnd()}));
  extraction.touches.clear();
  // Each frame end is a frame of its own, and the counter rises by one each time.
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(Tick(ReplayEvent::kFrame).second, f);
  ASSERT_EQ(extraction.calls.size(), 3u);
  for (const auto& c : extraction.calls) {
    // No level records were played, so no beam is blocked in any call.
    EXPECT_EQ(c.blockedX + c.blockedY, 0);
  }
  EXPECT_EQ(pipeline.LastTracks().count, 0);
}

TEST_F(ReplayTest, ARecordingCutShortPlaysItsWholeFrames) {
  std::vector<std::uint8_t> bytes = Bytes(Frames(2));
  const auto partial = Bytes({Levels(0, 0, 9), Levels(60, 0, 9)});  // a frame without its end
  bytes.insert(bytes.end(), partial.begin(), partial.end());
  // The two levels records without a frame end and the 20 bytes of a cut record are never played
  // as a frame.
  bytes.insert(bytes.end(), 20, 0xCC);  // and part of a record
  WriteFile(path, bytes);
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(2, 2));
  Tick(ReplayEvent::kPassEnded);
  // The pass ends after frame 2, and the unfinished frame does not add to the counter.
  EXPECT_EQ(pipeline.FrameCounter(), 2);
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
}

TEST_F(ReplayTest, AMissingRecordingIsRetriedBetweenPasses) {
  const ReplayTick t = replay.Tick();
  EXPECT_EQ(t.event, ReplayEvent::kNoFile);
  EXPECT_EQ(t.wait, ScanReplay::kBetweenPasses);
  // The replay does not fail for good. It waits the time between passes, keeps a problem naming
  // the path and clears it once the file appears.
  EXPECT_NE(replay.Problem().find(path), std::string::npos) << replay.Problem();
  WriteFile(path, Bytes(Frames(1)));
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(1, 1));
  EXPECT_TRUE(replay.Problem().empty());
}

TEST_F(ReplayTest, AFrameTheDrawingHasNotTakenIsSkippedWithAShortPause) {
  WriteFile(path, Bytes(Frames(2)));
  replay.SetSpeed(0);
  // With speed 0, a located frame waits nothing.
  EXPECT_EQ(replay.Tick().wait, 0ms);  // the first frame of the run is located
  // No picture was taken after the first frame, so this one is skipped. The extraction still has
  // one call, and the wait is the short pause for a skipped frame.
  const ReplayTick skipped = replay.Tick();
  EXPECT_EQ(skipped.event, ReplayEvent::kFrame);
  EXPECT_EQ(skipped.wait, ScanReplay::kSkippedFramePause);
  EXPECT_EQ(extraction.calls.size(), 1u);
}

TEST_F(ReplayTest, ALongFrameGoesOnOverTicksAndAPauseWaitsForItsEnd) {
  // The frame is 10 records longer than one tick reads, so it cannot finish in the first tick.
  std::vector<Report> records(ScanReplay::kRecordsPerTick + 10, Levels(0, 70, 5));
  records.push_back(FrameEnd());
  records.push_back(Levels(0, 70, 6));
  records.push_back(FrameEnd());
  WriteFile(path, Bytes(records));
  const ReplayTick first = replay.Tick();
  EXPECT_EQ(first.event, ReplayEvent::kReading);
  EXPECT_EQ(first.wait, 0ms);
  replay.TogglePause();
  // The pause asked for mid-frame does not cut the frame short. The next tick finishes it, with
  // frame number 5 and counter 1, and only then pauses.
  EXPECT_EQ(Tick(ReplayEvent::kFrame), std::make_pair(5, 1));
  Tick(ReplayEvent::kPaused);
}

TEST_F(ReplayTest, SpeedAndStop) {
  WriteFile(path, Bytes(Frames(2)));
  replay.SetSpeed(-50);
  // A negative speed gives no wait at all.
  EXPECT_EQ(replay.Tick().wait, 0ms);
  replay.Stop();
  EXPECT_EQ(replay.Tick().event, ReplayEvent::kStopped);
  // After Stop, ticks play nothing more, so only the first frame was counted.
  EXPECT_EQ(pipeline.FrameCounter(), 1);
}

TEST_F(ReplayTest, TheWorkerReplaysUntilStopped) {
  WriteFile(path, Bytes(Frames(3)));
  replay.SetSpeed(0);
  {
    ReplayWorker worker(replay);
    worker.Start();
    // Frames are only located after a repaint; counting needs none.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (replay.Passes() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(replay.Passes(), 2);
    worker.Stop();
    EXPECT_TRUE(replay.Stopped());
  }
  const int counter = pipeline.FrameCounter();
  // A stopped replay stays stopped once the worker is gone, and a direct tick changes no counter.
  EXPECT_EQ(replay.Tick().event, ReplayEvent::kStopped);
  EXPECT_EQ(pipeline.FrameCounter(), counter);
}

}  // namespace
}  // namespace ostrel
