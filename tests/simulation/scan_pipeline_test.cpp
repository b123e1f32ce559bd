/*
 * Tests ScanPipeline, which applies each report to its scan tables and treats a frame end as the
 * point where a frame may be located. A located frame goes to the extraction, here a
 * FakeExtraction that keeps every call, and the touches it returns are tracked and passed back as
 * hints with the next frame. After the first frame of a run, a frame is located only when the
 * picture of the previous one was taken by a drawing that drew the model. Frames are counted
 * whether they are located, skipped or lack a model. BeginRun starts a run afresh with a new
 * model.
 */
#include "simulation/scan_pipeline.h"

#include <gtest/gtest.h>

#include "fake_extraction.h"
#include "sim_fixture.h"

namespace ostrel {
namespace {

using testing::FakeExtraction;
using testing::FrameEnd;
using testing::Levels;
using testing::SmallModel;

// Only x and y are set; every other field keeps its default.
TouchRecord Touch(int x, int y) {
  TouchRecord r;
  r.x = static_cast<std::int16_t>(x);
  r.y = static_cast<std::int16_t>(y);
  return r;
}

// Puts x and y little-endian in bytes 3 to 6, the first point slot of a touch report, and sets the
// contact count in byte 61 to one.
Report TouchReport(int x, int y) {
  Report r = MakeReport({kRecordTouchReport, 0, 0, static_cast<std::uint8_t>(x),
                         static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y),
                         static_cast<std::uint8_t>(y >> 8)});
  r[61] = 1;
  return r;
}

// The extraction is declared before the pipeline that holds it, so it is built first. The
// constructor's BeginRun gives every test a model.
struct PipelineTest : ::testing::Test {
  FakeExtraction extraction;
  ScanPipeline pipeline{extraction};
  SimulationPicture picture;

  PipelineTest() { pipeline.BeginRun(SmallModel()); }
  // Passing false stands for a drawing that did not draw the model, so it does not count as having
  // taken the frame for the purpose of locating the next one.
  void Draw(bool modelDrawn = true) { pipeline.TakePicture(picture, modelDrawn); }
};

TEST_F(PipelineTest, AFrameEndLocatesTheBlockedBeamsOfTheFrame) {
  // The levels record carries frame number 3, and every beam reads 70, which the extraction does
  // not count as blocked.
  Report levels = Levels(0, 70, 3);
  levels[4 + 1] = 42;  // X beam 1
  levels[4 + 8] = 0;   // Y beams 8 and 9
  levels[4 + 9] = 0;
  EXPECT_EQ(pipeline.Apply(levels), FrameResult::kNoFrame);
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kLocated);
  ASSERT_EQ(extraction.calls.size(), 1u);
  EXPECT_EQ(extraction.calls[0].blockedX, 1);
  // A value of 42 counts as blocked, as does 0, so one X beam and two Y beams are blocked.
  EXPECT_EQ(extraction.calls[0].blockedY, 2);
  EXPECT_EQ(pipeline.FrameCounter(), 1);
  Draw();
  EXPECT_EQ(picture.frameNumber, 3);
  EXPECT_EQ(picture.levels[1], 42);
  EXPECT_EQ(picture.blocked, (std::array<int, 2>{1, 2}));
}

// A drawing waits for frame ends: every one is told, located or not, and counted for good.
TEST_F(PipelineTest, EveryFrameEndIsToldToTheListener) {
  int told = 0;
  pipeline.SetFrameEndListener([&] {
    ++told;
    // The count of frame ends is already updated when the listener is called.
    EXPECT_EQ(pipeline.FrameEndsSeen(), static_cast<std::uint64_t>(told)) << "told after it";
  });
  pipeline.Apply(Levels(0, 70));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kLocated);
  // The second frame end is skipped because nothing drew the first, but it is still told and
  // counted.
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kSkipped);
  EXPECT_EQ(told, 2);
  pipeline.SetFrameCounter(0);
  pipeline.BeginRun(SmallModel());
  // Neither SetFrameCounter nor BeginRun resets the count of frame ends seen.
  EXPECT_EQ(pipeline.FrameEndsSeen(), 2u);
  // With the listener cleared, later frame ends call nothing.
  pipeline.SetFrameEndListener(nullptr);
  pipeline.Apply(FrameEnd());
  EXPECT_EQ(told, 2);
}

TEST_F(PipelineTest, LocatedTouchesAreTrackedAndComeBackAsHints) {
  extraction.touches = {Touch(400, 400)};
  pipeline.Apply(FrameEnd());
  TrackResult tracks = pipeline.LastTracks();
  ASSERT_EQ(tracks.count, 1);
  EXPECT_EQ(tracks.touches[0].state, kTouchNew);
  Draw();
  EXPECT_EQ(picture.touchOutlineCount, 1);

  extraction.touches = {Touch(420, 400)};
  pipeline.Apply(FrameEnd());
  ASSERT_EQ(extraction.calls.size(), 2u);
  EXPECT_EQ(extraction.calls[0].hints, 0);
  // The first frame had no earlier tracks, so it got no hints. The second gets the one touch
  // tracked from the first.
  EXPECT_EQ(extraction.calls[1].hints, 1);
  tracks = pipeline.LastTracks();
  EXPECT_EQ(tracks.touches[0].state, kTouchContinuing);
  EXPECT_EQ(tracks.touches[0].x, 420);
}

TEST_F(PipelineTest, AFrameIsLocatedOnlyAfterTheModelWasDrawn) {
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kLocated);  // the run's first frame
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kSkipped);
  Draw(false);  // PIT data: the model is not drawn
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kSkipped);
  Draw(true);
  EXPECT_TRUE(pipeline.Ready());
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kLocated);
  EXPECT_EQ(extraction.calls.size(), 2u);
  // Four frame ends were counted, yet only the first and the last were passed to the extraction.
  EXPECT_EQ(pipeline.FrameCounter(), 4) << "skipped frames are counted";
}

TEST_F(PipelineTest, TheDrawingEmptiesPointsAlwaysAndOutlinesWhenItDrewTheModel) {
  extraction.touches = {Touch(1, 1), Touch(900, 900)};
  pipeline.Apply(TouchReport(300, 400));
  pipeline.Apply(FrameEnd());
  Draw(false);
  // The points from the touch report reach the picture, and one taking of the picture empties
  // them.
  EXPECT_EQ(picture.points[0], (ReportedPoint{300, 400}));
  EXPECT_EQ(picture.touchOutlineCount, 2);
  Draw(false);
  EXPECT_TRUE(picture.points[0].Empty());
  // A drawing that did not draw the model leaves the two outlines for the next drawing.
  EXPECT_EQ(picture.touchOutlineCount, 2);
  Draw(true);
  Draw(true);
  // By the second drawing of the model the outlines have been emptied.
  EXPECT_EQ(picture.touchOutlineCount, 0);
}

TEST_F(PipelineTest, ARunStartsAfresh) {
  extraction.touches = {Touch(400, 400)};
  // All beams at 0 are blocked, and the frame number is 9. The second frame end comes without a
  // drawing, so it is skipped.
  pipeline.Apply(Levels(0, 0, 9));
  pipeline.Apply(FrameEnd());
  pipeline.Apply(FrameEnd());  // not drawn: skipped

  pipeline.BeginRun(SmallModel());
  // The extraction was reset twice, once by the fixture's BeginRun and once here.
  EXPECT_EQ(extraction.resets, 2);
  EXPECT_EQ(pipeline.FrameCounter(), 0);
  // The skipped, undrawn frame of the earlier run does not hold back the new run.
  EXPECT_TRUE(pipeline.Ready());
  // The tracker forgot the touch of the earlier run: the same place is a new touch, and no
  // hint of it reaches the first frame.
  pipeline.Apply(FrameEnd());
  EXPECT_EQ(pipeline.LastTracks().touches[0].state, kTouchNew);
  EXPECT_EQ(extraction.calls.back().hints, 0);
  // Nor are its levels left over.
  EXPECT_EQ(extraction.calls.back().blockedX, 0);
  Draw();
  // The frame number of the earlier run's levels is gone too.
  EXPECT_EQ(picture.frameNumber, 0);
}

TEST(ScanPipelineWithoutModel, CountsFramesButLocatesNothing) {
  FakeExtraction extraction;
  ScanPipeline pipeline(extraction);
  // Without BeginRun there is no model. The frame is still counted, but the extraction is never
  // called.
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kNoModel);
  EXPECT_EQ(pipeline.FrameCounter(), 1);
  EXPECT_TRUE(extraction.calls.empty());
}

TEST(ScanPipelineUnbuilt, TheStandInSaysSoAndLocatesNothing) {
  UnbuiltTouchExtraction extraction;
  ScanPipeline pipeline(extraction);
  pipeline.BeginRun(SmallModel());
  pipeline.Apply(Levels(0, 0));
  // The pipeline still reports the frame as located, but this extraction says it does not locate,
  // and no touches are tracked.
  EXPECT_EQ(pipeline.Apply(FrameEnd()), FrameResult::kLocated);
  EXPECT_FALSE(pipeline.Extraction().Locates());
  EXPECT_EQ(pipeline.LastTracks().count, 0);
}

}  // namespace
}  // namespace ostrel
