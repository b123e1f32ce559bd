// Strokes per contact and what each frame draws: several contacts, taps, the walk that stops
// at what is already drawn, clear, a new pen, dots mode, and frames that stay small however
// long the drawing gets.
#include "diagnostics/draw_strokes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TouchInput Down(std::int64_t id, int x, int y) {
  return {id, {x, y}, TouchPhase::kDown};
}
TouchInput Move(std::int64_t id, int x, int y) {
  return {id, {x, y}, TouchPhase::kMove};
}
TouchInput Up(std::int64_t id, int x, int y) {
  return {id, {x, y}, TouchPhase::kUp};
}

Segment Seg(int x0, int y0, int x1, int y1) {
  return {{x0, y0}, {x1, y1}};
}

TEST(DrawingState, EveryContactDrawsItsOwnLine) {
  DrawingState s;
  // Two fingers whose inputs interleave, as the window hands them over.
  s.Input(Down(7, 10, 10));
  s.Input(Down(3, 500, 500));
  s.Input(Move(7, 20, 10));
  s.Input(Move(3, 500, 520));
  s.Input(Move(7, 30, 10));
  s.Input(Up(3, 500, 540));

  ASSERT_EQ(s.Contacts().size(), 2u);
  EXPECT_EQ(s.Contacts()[0].id, 7) << "records keep the order of first appearance";
  EXPECT_EQ(s.Contacts()[1].id, 3);
  const Contact* three = s.Find(3);
  ASSERT_NE(three, nullptr);
  ASSERT_EQ(three->strokes.size(), 1u);
  EXPECT_EQ(three->strokes[0].start, (DrawPoint{500, 500}));
  EXPECT_EQ(three->strokes[0].end, (DrawPoint{500, 540}));
  EXPECT_EQ(s.Find(7)->strokes[0].end, kNoPoint);

  const FramePlan plan = s.ComposeFrame(false);
  EXPECT_TRUE(plan.resetCanvas) << "the first frame starts from the background";
  EXPECT_TRUE(plan.isNew);
  // Newest point back to the oldest, one contact after the other; nothing joins the fingers.
  EXPECT_THAT(plan.segments, ElementsAre(Seg(30, 10, 20, 10), Seg(20, 10, 10, 10),
                                         Seg(500, 540, 500, 520), Seg(500, 520, 500, 500)));
  EXPECT_FALSE(s.Find(7)->strokes[0].finished) << "still touching";
  EXPECT_TRUE(s.Find(3)->strokes[0].finished) << "lifted";
}

TEST(DrawingState, ATapIsFinishedInTheNextFrame) {
  DrawingState s;
  s.Input(Down(1, 40, 40));
  s.Input(Up(1, 40, 40));
  const Stroke& tap = s.Find(1)->strokes.at(0);
  EXPECT_EQ(tap.points.size(), 2u);
  EXPECT_FALSE(tap.finished);

  const FramePlan plan = s.ComposeFrame(false);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(40, 40, 40, 40)));
  EXPECT_TRUE(plan.isNew);
  EXPECT_TRUE(s.Find(1)->strokes.at(0).finished);
  EXPECT_FALSE(s.ComposeFrame(false).DrawsAnything()) << "a finished stroke is not drawn again";
}

TEST(DrawingState, OnlyWhatIsNewIsDrawn) {
  DrawingState s;
  s.Input(Down(1, 0, 0));
  FramePlan plan = s.ComposeFrame(false);
  EXPECT_THAT(plan.segments, IsEmpty()) << "one point is no line yet";
  EXPECT_FALSE(plan.isNew);
  EXPECT_TRUE(s.Find(1)->strokes[0].PointDrawn(0));

  s.Input(Move(1, 5, 0));
  s.Input(Move(1, 9, 0));
  plan = s.ComposeFrame(false);
  EXPECT_FALSE(plan.resetCanvas);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(9, 0, 5, 0), Seg(5, 0, 0, 0)));

  plan = s.ComposeFrame(false);
  EXPECT_FALSE(plan.DrawsAnything()) << "no input, nothing to draw";
  EXPECT_FALSE(plan.isNew);

  s.Input(Move(1, 9, 7));
  EXPECT_THAT(s.ComposeFrame(false).segments, ElementsAre(Seg(9, 7, 9, 0)));
}

TEST(DrawingState, InputWithoutAStrokeIsKeptOutOfTheDrawing) {
  DrawingState s;
  s.Input(Move(4, 10, 10));  // the finger was already down when the test opened
  s.Input(Up(4, 12, 10));
  ASSERT_NE(s.Find(4), nullptr) << "the contact has its record";
  EXPECT_THAT(s.Find(4)->strokes, IsEmpty());
  EXPECT_THAT(s.ComposeFrame(false).segments, IsEmpty());

  // A move after the lift goes to the finished stroke and is never drawn.
  s.Input(Down(4, 0, 0));
  s.Input(Up(4, 0, 3));
  ASSERT_EQ(s.ComposeFrame(false).segments.size(), 1u);
  s.Input(Move(4, 50, 50));
  EXPECT_THAT(s.ComposeFrame(false).segments, IsEmpty());
}

TEST(DrawingState, AnOlderStrokeLiftedMeanwhileIsFinishedInTheSameFrame) {
  DrawingState s;
  s.Input(Down(2, 0, 0));
  s.Input(Up(2, 0, 4));
  s.Input(Down(2, 100, 0));
  s.Input(Move(2, 100, 6));
  const FramePlan plan = s.ComposeFrame(false);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(100, 6, 100, 0), Seg(0, 4, 0, 0)));
  const Contact& c = *s.Find(2);
  EXPECT_TRUE(c.strokes[0].finished);
  EXPECT_FALSE(c.strokes[1].finished);
}

TEST(DrawingState, ClearDropsEverythingAndTheCanvas) {
  DrawingState s;
  s.Input(Down(1, 0, 0));
  s.Input(Move(1, 10, 10));
  s.ComposeFrame(false);
  s.Input(Move(1, 20, 20));

  s.Clear();
  EXPECT_THAT(s.Contacts(), IsEmpty());
  EXPECT_EQ(s.Find(1), nullptr);
  FramePlan plan = s.ComposeFrame(false);
  EXPECT_TRUE(plan.resetCanvas) << "background and grid again";
  EXPECT_THAT(plan.segments, IsEmpty());

  // The finger still on the glass draws again only from its next down.
  s.Input(Move(1, 30, 30));
  EXPECT_THAT(s.ComposeFrame(false).segments, IsEmpty());
  s.Input(Down(1, 40, 40));
  s.Input(Move(1, 41, 40));
  plan = s.ComposeFrame(false);
  EXPECT_FALSE(plan.resetCanvas);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(41, 40, 40, 40)));
}

// A finished stroke of contact 1 and an open one of contact 2, already drawn once.
void DrawTwoStrokes(DrawingState& s) {
  s.Input(Down(1, 0, 0));
  s.Input(Move(1, 10, 0));
  s.Input(Up(1, 20, 0));
  s.Input(Down(2, 0, 50));
  s.Input(Move(2, 10, 50));
  s.ComposeFrame(false);
}

TEST(DrawingState, ANewPenDrawsOnlyInputThatFollows) {
  DrawingState s;
  DrawTwoStrokes(s);

  s.RestartStrokes();
  EXPECT_FALSE(s.Find(1)->strokes[0].finished);
  FramePlan plan = s.ComposeFrame(false);
  EXPECT_TRUE(plan.resetCanvas);
  EXPECT_THAT(plan.segments, IsEmpty()) << "what was drawn vanishes and is not drawn again";

  s.Input(Move(2, 20, 50));
  plan = s.ComposeFrame(false);
  EXPECT_FALSE(plan.resetCanvas);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(20, 50, 10, 50)));
}

TEST(DrawingState, DotsModeGivesEveryPointADiscOnce) {
  DrawingState s;
  DrawTwoStrokes(s);

  // Dots mode on restarts the strokes: every point so far gets its disc.
  s.RestartStrokes();
  FramePlan plan = s.ComposeFrame(true);
  EXPECT_TRUE(plan.resetCanvas);
  EXPECT_THAT(plan.segments, IsEmpty());
  EXPECT_THAT(plan.dots, ElementsAre(DrawPoint{0, 0}, DrawPoint{10, 0}, DrawPoint{20, 0},
                                     DrawPoint{0, 50}, DrawPoint{10, 50}));
  EXPECT_FALSE(s.Find(2)->strokes[0].PointDrawn(1)) << "dots leave no point drawn";

  // The next frame joins the dots of the unfinished strokes with lines; each disc and each
  // line reaches the canvas once.
  plan = s.ComposeFrame(true);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(20, 0, 10, 0), Seg(10, 0, 0, 0), Seg(10, 50, 0, 50)));
  EXPECT_THAT(plan.dots, IsEmpty());
  EXPECT_TRUE(s.Find(1)->strokes[0].finished);

  s.Input(Move(2, 20, 50));
  plan = s.ComposeFrame(true);
  EXPECT_THAT(plan.segments, ElementsAre(Seg(20, 50, 10, 50)));
  EXPECT_THAT(plan.dots, ElementsAre(DrawPoint{20, 50}));

  // Dots off restarts again: the discs vanish and every stroke comes back as lines.
  s.RestartStrokes();
  plan = s.ComposeFrame(false);
  EXPECT_TRUE(plan.resetCanvas);
  EXPECT_THAT(plan.dots, IsEmpty());
  EXPECT_THAT(plan.segments, ElementsAre(Seg(20, 0, 10, 0), Seg(10, 0, 0, 0), Seg(20, 50, 10, 50),
                                         Seg(10, 50, 0, 50)));
}

// However long the drawing already is, one more move costs one line (and one disc).
TEST(DrawingState, AFrameStaysSmallAsTheDrawingGrows) {
  for (const bool dots : {false, true}) {
    DrawingState s;
    if (dots) s.RestartStrokes();
    for (int stroke = 0; stroke < 50; ++stroke) {
      s.Input(Down(stroke, 0, stroke));
      for (int x = 1; x <= 200; ++x) s.Input(Move(stroke, x, stroke));
      if (stroke < 49) s.Input(Up(stroke, 201, stroke));
      s.ComposeFrame(dots);
    }
    s.ComposeFrame(dots);  // dots mode joins the last dots in the frame after them

    for (int step = 0; step < 3; ++step) {
      s.Input(Move(49, 300 + step, 49));
      const FramePlan plan = s.ComposeFrame(dots);
      SCOPED_TRACE(dots ? "dots" : "lines");
      EXPECT_FALSE(plan.resetCanvas);
      EXPECT_THAT(plan.segments,
                  ElementsAre(Seg(300 + step, 49, step == 0 ? 200 : 299 + step, 49)));
      EXPECT_EQ(plan.dots.size(), dots ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace ostrel
