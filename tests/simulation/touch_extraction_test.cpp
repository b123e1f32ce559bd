#include "simulation/touch_extraction.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "simulation/extraction_candidates.h"
#include "simulation/scan_pipeline.h"
#include "simulation/touch_tracker.h"
#include "support/scan_scene.h"

namespace ostrel {
namespace {

using testing::Finger;

struct ExtractionTest : ::testing::Test {
  BeamModel model;
  BlockedBeams blocked;
  ShadowTouchExtraction extraction;
  ExtractionOutput out;

  ExtractionTest() {
    EXPECT_TRUE(testing::BuildMeasureModel(model));
    blocked.Prepare(model);
  }
  void Locate(const std::vector<std::uint8_t>& levels, std::span<const TouchHint> hints = {}) {
    blocked.Compute(model, levels);
    extraction.Extract({model, blocked, levels, hints}, out);
  }
  void Locate(const std::vector<Finger>& fingers, std::span<const TouchHint> hints = {}) {
    Locate(testing::RenderLevels(model, fingers), hints);
  }
  float Distance(int touch, const Finger& f) const {
    return std::hypot(out.touches[touch].x / 4.0f - f.x, out.touches[touch].y / 4.0f - f.y);
  }
  // The touch nearest to the finger, -1 when there is none.
  int Nearest(const Finger& f) const {
    int best = -1;
    for (int i = 0; i < out.count; ++i) {
      if (best < 0 || Distance(i, f) < Distance(best, f)) best = i;
    }
    return best;
  }
  void ExpectNoMarks() const {
    for (int d = 0; d < kFanDirections; ++d) {
      for (int k = 0; k < model.FanCount(d); ++k) ASSERT_FALSE(blocked.Marked(d, k)) << d << k;
    }
  }
};

TEST_F(ExtractionTest, AFingerIsFoundWithinTwoMillimetresWhereverItIs) {
  const Finger places[] = {
      {860, 520, 10},       {150, 60, 10},  {1560, 970, 10}, {300, 900, 10}, {1200, 200, 10},
      {707.3f, 751.9f, 10}, {1000, 60, 10}, {430, 480, 16},  {1300, 640, 6},
  };
  for (const Finger& f : places) {
    SCOPED_TRACE(::testing::Message() << f.x << "," << f.y << " d " << f.diameter);
    Locate(std::vector<Finger>{f});
    ASSERT_EQ(out.count, 1);
    EXPECT_LE(Distance(0, f), 2.0f);
    const TouchRecord& r = out.touches[0];
    EXPECT_EQ(r.state, kTouchUnassigned);
    // The outline holds the finger, and the record's size and area are the outline's.
    EXPECT_TRUE(InsideOutline(out.outlines[0], {f.x, f.y}));
    const AreaRect b = OutlineBounds(out.outlines[0]);
    EXPECT_NEAR(r.w, 4 * (b.right - b.left), 1.0);
    EXPECT_NEAR(r.h, 4 * (b.bottom - b.top), 1.0);
    EXPECT_GE(r.w, 4 * f.diameter);
    EXPECT_EQ(r.value, static_cast<int>(OutlineArea(out.outlines[0])));
    EXPECT_EQ(r.tag, Outcode({r.x / 4.0f, r.y / 4.0f}, model.ShrunkArea()));
    ExpectNoMarks();
  }
}

TEST_F(ExtractionTest, TwoFingersFortyMillimetresApartAreTwoTouches) {
  struct Case {
    Finger a, b;
  };
  const Case cases[] = {
      {{600, 400, 10}, {640, 400, 10}},   // side by side
      {{900, 300, 10}, {900, 340, 10}},   // one above the other
      {{400, 800, 10}, {1400, 200, 10}},  // far apart
      {{300, 150, 6}, {330, 177, 16}},    // a thin one and a thick one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y);
    Locate(std::vector<Finger>{c.a, c.b});
    ASSERT_EQ(out.count, 2);
    const int a = Nearest(c.a);
    const int b = Nearest(c.b);
    EXPECT_NE(a, b);
    EXPECT_LE(Distance(a, c.a), 2.5f);
    EXPECT_LE(Distance(b, c.b), 2.5f);
  }
}

TEST_F(ExtractionTest, TheTrackerTellsTwoDiagonalFingersFromTheirCrossings) {
  // Fingers at (1200, 700) and (1228, 728) shade the very same beams as fingers at
  // (1200, 728) and (1228, 700): a frame alone cannot tell them apart. With the first finger
  // tracked before the second lands, its hint settles it.
  const Finger a{1200, 700, 10};
  const Finger b{1228, 728, 10};
  TouchTracker tracker;
  std::array<TouchHint, kMaxFrameTouches> hints{};
  int count = 0;
  for (int frame = 0; frame < 4; ++frame) {
    std::vector<Finger> fingers{a};
    if (frame >= 2) fingers.push_back(b);
    Locate(fingers, std::span<const TouchHint>(hints.data(), static_cast<std::size_t>(count)));
    tracker.Track(std::span<const TouchRecord>(out.touches.data(), out.count));
    count = tracker.Hints(hints);
  }
  ASSERT_EQ(out.count, 2);
  EXPECT_LE(Distance(Nearest(a), a), 2.5f);
  EXPECT_LE(Distance(Nearest(b), b), 2.5f);
}

TEST_F(ExtractionTest, FingersFurtherApartAreToldFromTheirCrossingsInOneFrame) {
  // Further apart than the pair above, only the steepest beams tell two fingers from the
  // twins at the crossings of their shadows; both diagonals must come out as they are, with
  // no prediction to go by, alone and among other fingers.
  struct Case {
    Finger a, b;
  };
  const Case cases[] = {
      {{117.0f, 534.9f, 10}, {221.9f, 595.3f, 10}},
      {{1496.5f, 720.5f, 10}, {1609.4f, 752.0f, 10}},
      {{721.6f, 126.8f, 10}, {799.9f, 173.7f, 10}},
      {{854.8f, 131.6f, 10}, {998.5f, 175.1f, 10}},
      {{1413.3f, 111.7f, 10}, {1470.5f, 169.3f, 10}},
      {{495.4f, 726.4f, 10}, {559.3f, 759.5f, 10}},
      {{1179.9f, 780.6f, 10}, {1220.7f, 811.5f, 10}},
  };
  const std::vector<Finger> others{{300, 300, 10}, {1000, 500, 10}, {1300, 420, 10}};
  for (const Case& c : cases) {
    for (const bool crossed : {false, true}) {
      const Finger a = crossed ? Finger{c.a.x, c.b.y, 10} : c.a;
      const Finger b = crossed ? Finger{c.b.x, c.a.y, 10} : c.b;
      for (const bool crowded : {false, true}) {
        SCOPED_TRACE(::testing::Message() << a.x << "," << a.y << " " << b.x << "," << b.y
                                          << (crowded ? " among others" : ""));
        std::vector<Finger> fingers{a, b};
        if (crowded) fingers.insert(fingers.end(), others.begin(), others.end());
        extraction.Reset();
        Locate(fingers);
        ASSERT_EQ(out.count, static_cast<int>(fingers.size()));
        // The twins lie 30 mm and more from the fingers; 3 mm is a finger found.
        for (const Finger& f : fingers) EXPECT_LE(Distance(Nearest(f), f), 3.0f);
      }
    }
  }
}

TEST_F(ExtractionTest, ASingleBlockedBeamLocatesNothingUnlessATouchWasThereBefore) {
  std::vector<std::uint8_t> levels(model.Beams().size(), 70);
  levels[300] = 0;  // one X beam
  for (int b = model.FirstYBeam() + 100; b < model.FirstYBeam() + 104; ++b) levels[b] = 0;
  Locate(levels);
  EXPECT_EQ(out.count, 0);
  EXPECT_TRUE(extraction.LastFrame().quiet);
  ExpectNoMarks();

  // After a frame with a touch the same shadow is looked at.
  Locate(std::vector<Finger>{{800, 500, 10}});
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(extraction.PreviousTouches(), 1);
  Locate(levels);
  EXPECT_FALSE(extraction.LastFrame().quiet);
  EXPECT_GT(extraction.LastFrame().segments, 0);
}

TEST_F(ExtractionTest, NoShadowAndMissingLevelsLocateNothing) {
  Locate(std::vector<Finger>{});
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(extraction.LastFrame().segments, 0);
  // A frame that sent levels for only part of the beams: the rest count as lit.
  std::vector<std::uint8_t> part(100, 0);
  Locate(part);
  EXPECT_EQ(out.count, 0);
  ExpectNoMarks();
}

TEST(ExtractionLayouts, ANewRunWithAnotherLayoutLocatesOnIt) {
  BeamModel big;
  ASSERT_TRUE(testing::BuildMeasureModel(big));
  BeamModel small;
  ASSERT_TRUE(BeamModel::Build(MakeScanAxis(60, 0, 0, 10, 10, {-4, -2, 0, 2, 4}),
                               MakeScanAxis(40, 0, 0, 10, 10, {-4, -2, 0, 2, 4}), small, nullptr));
  ShadowTouchExtraction extraction;
  ExtractionOutput out;
  for (const BeamModel* m : {&big, &small, &big}) {
    extraction.Reset();
    const Finger f{static_cast<float>(m->Xsize()) / 2 + 3, static_cast<float>(m->Ysize()) / 2, 10};
    const std::vector<std::uint8_t> levels = testing::RenderLevels(*m, std::vector<Finger>{f});
    BlockedBeams blocked;
    blocked.Prepare(*m);
    blocked.Compute(*m, levels);
    extraction.Extract({*m, blocked, levels, {}}, out);
    ASSERT_EQ(out.count, 1) << m->Xsize();
    EXPECT_NEAR(out.touches[0].x / 4.0f, f.x, 2.0f);
    EXPECT_NEAR(out.touches[0].y / 4.0f, f.y, 2.0f);
  }
}

TEST(ExtractionPool, AFrameWithMoreSegmentsThanThePoolLocatesNothing) {
  std::vector<int> offsets;
  for (int o = -28; o <= 28; o += 2) offsets.push_back(o);
  BeamModel m;
  ASSERT_TRUE(BeamModel::Build(MakeScanAxis(200, 0, 0, 10, 10, offsets),
                               MakeScanAxis(120, 0, 0, 10, 10, offsets), m, nullptr));
  std::vector<std::uint8_t> levels(m.Beams().size(), 70);
  for (std::size_t b = 0; b < levels.size(); b += 2) levels[b] = 0;
  BlockedBeams blocked;
  blocked.Prepare(m);
  blocked.Compute(m, levels);
  ShadowTouchExtraction extraction;
  ExtractionOutput out;
  extraction.Extract({m, blocked, levels, {}}, out);
  EXPECT_TRUE(extraction.LastFrame().poolFull);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(extraction.PreviousTouches(), 0);
}

TEST(HintOutlines, TheMarginIsWiderForAHintWellInsideWhenThereAreManyHints) {
  BeamModel m;
  ASSERT_TRUE(testing::BuildMeasureModel(m));
  const AreaRect shrunk = m.ShrunkArea();
  const TouchHint inside{800, 500, 12, 12, 0, 0};
  const TouchHint outside{shrunk.left - 5, 500, 12, 12, 0, 1};
  struct Case {
    TouchHint hint;
    int hints;
    float margin;
  };
  const Case cases[] = {
      {inside, 6, 25}, {outside, 6, 18}, {inside, 5, 18}, {inside, 15, 25}, {outside, 1, 18},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HintMargin(c.hint, c.hints, shrunk), c.margin) << c.hint.x << " " << c.hints;
  }
  // The rectangle: the larger of the hint's size and the margin either side, held to the
  // inner area.
  const AreaRect a = OutlineBounds(HintOutline({800, 500, 30, 4, 0, 0}, 6, m));
  EXPECT_FLOAT_EQ(a.left, 770);
  EXPECT_FLOAT_EQ(a.right, 830);
  EXPECT_FLOAT_EQ(a.top, 475);
  EXPECT_FLOAT_EQ(a.bottom, 525);
  const AreaRect inner = m.InnerArea();
  const AreaRect b = OutlineBounds(HintOutline({inner.left - 40, inner.top + 5, 4, 4, 0, 0}, 1, m));
  EXPECT_FLOAT_EQ(b.left, inner.left);
  EXPECT_FLOAT_EQ(b.right, inner.left + 18);
  EXPECT_FLOAT_EQ(b.top, inner.top);
  EXPECT_FLOAT_EQ(b.bottom, inner.top + 23);
}

TEST_F(ExtractionTest, HintedTouchesAreFoundAroundTheirHintsAndAGoneOneIsNot) {
  const Finger a{700, 600, 10};
  const Finger b{1100, 300, 10};
  Locate(std::vector<Finger>{a, b});
  ASSERT_EQ(out.count, 2);
  const TouchHint hints[] = {
      {701, 599, 13, 13, 150, 0}, {1099, 302, 13, 13, 150, 1}, {1400, 800, 13, 13, 150, 2}};
  Locate(std::vector<Finger>{a, b}, hints);
  ASSERT_EQ(out.count, 2);
  for (const Finger& f : {a, b}) {
    const int i = Nearest(f);
    EXPECT_LE(Distance(i, f), 2.0f);
    EXPECT_EQ(out.touches[i].extra[3], static_cast<int>(CandidatePath::kHint));
  }
}

TEST_F(ExtractionTest, TheTrackersHintsCountOnlyAfterAFrameWithTouches) {
  // A hint where nothing is, after a frame without touches, is not looked at.
  Locate(std::vector<std::uint8_t>(model.Beams().size(), 70));
  const TouchHint hint{500, 500, 12, 12, 0, 0};
  const Finger f{900, 400, 10};
  Locate(std::vector<Finger>{f}, std::span<const TouchHint>(&hint, 1));
  ASSERT_EQ(out.count, 1);
  EXPECT_NE(out.touches[0].extra[3], static_cast<int>(CandidatePath::kHint));
}

Candidate Made(float x, float y, float side, std::int64_t score = 0, float ratio = 0) {
  Candidate c;
  c.outline = RectOutline({x - side / 2, y - side / 2, x + side / 2, y + side / 2});
  c.bounds = OutlineBounds(c.outline);
  c.centre = {x, y};
  c.area = OutlineArea(c.outline);
  c.score = score;
  c.ratio = ratio;
  c.shadowFans = 12;
  return c;
}

TEST(CandidateCommit, DoubtfulCandidatesMuchSmallerThanTheLargestOrSmallAndLitAreRejected) {
  struct Case {
    std::int64_t score;
    float side;  // area side * side
    float ratio;
    int decision;
  };
  // The largest of the pass has 400 mm².
  const Case cases[] = {
      {0, 5, 0.9f, kCandidateAccepted},     // small and lit, but a good score
      {150, 10, 0.1f, kCandidateRejected},  // 100 mm² <= 0.3 * 400
      {150, 11, 0.1f, kCandidateAccepted},  // 121 mm² > 0.3 * 400
      {150, 4, 0.9f, kCandidateRejected},   // 16 mm², mostly lit
      {150, 4, 0.5f, kCandidateAccepted},   // 16 mm², mostly shaded
      {100, 10, 0.9f, kCandidateAccepted},  // a score of 100 is not doubtful
  };
  for (const Case& c : cases) {
    Candidate pass[2] = {Made(100, 100, 20, 0), Made(300, 300, c.side, c.score, c.ratio)};
    bool used[1] = {false};
    CommitPass(pass, used);
    EXPECT_EQ(pass[0].decision, kCandidateAccepted);
    EXPECT_EQ(pass[1].decision, c.decision) << c.score << " " << c.side << " " << c.ratio;
  }
  // A well-scored candidate from a hint uses it up; a doubtful one does not.
  Candidate hinted[2] = {Made(100, 100, 20, 40), Made(300, 300, 20, 150)};
  hinted[0].hint = 0;
  hinted[1].hint = 1;
  bool used[2] = {false, false};
  CommitPass(hinted, used);
  EXPECT_TRUE(used[0]);
  EXPECT_FALSE(used[1]);
}

TEST_F(ExtractionTest, FinalisingDropsTheSmallerOfTwoCloseCandidates) {
  // Two real shadows, so that each candidate is borne out by beams of its own.
  const Finger big{800, 500, 10};
  const Finger small{825, 500, 4};
  const std::vector<std::uint8_t> levels =
      testing::RenderLevels(model, std::vector<Finger>{big, small});
  blocked.Compute(model, levels);
  FanIndex fans;
  fans.Prepare(model);
  BeamLookup beams;
  beams.Prepare(model);
  ShadowSegments segments;
  segments.Prepare(model);
  ASSERT_TRUE(segments.Build(model, blocked, levels));
  const ShadowEvidence evidence(model, blocked, fans, beams, segments);
  struct Case {
    float smallSide;
    bool dropped;
  };
  // The big outline is 12 mm wide, 144 mm²; the small one of side s lies 19 - s/2 mm from it
  // and goes when 144 - s² exceeds 6 mm² per millimetre of that, while s² is below 64 mm².
  const Case cases[] = {{4, true}, {7, true}, {7.5f, false}, {8.5f, false}};
  for (const Case& c : cases) {
    Candidate all[2] = {Made(big.x, big.y, 12), Made(small.x, small.y, c.smallSide)};
    for (Candidate& k : all) {
      k.decision = kCandidateAccepted;
      k.fit.quality = FitQuality::kHalfway;
    }
    EXPECT_EQ(Finalise(all, {}, evidence), c.dropped ? 1 : 2) << c.smallSide;
    EXPECT_EQ(all[0].decision, kCandidateOutput);
    EXPECT_EQ(all[1].decision, c.dropped ? kCandidateDropped : kCandidateOutput) << c.smallSide;
  }
}

TEST(ExtractionPipeline, TheDefaultPipelineLocatesAndTracksAMovingFinger) {
  BeamModel m;
  ASSERT_TRUE(testing::BuildMeasureModel(m));
  ScanPipeline pipeline;
  ASSERT_TRUE(pipeline.Extraction().Locates());
  pipeline.BeginRun(m);
  SimulationPicture picture;
  int identity = -1;
  for (int frame = 0; frame < 12; ++frame) {
    const Finger f{600.0f + 4.0f * static_cast<float>(frame), 450.0f, 10};
    for (const Report& r :
         testing::FrameRecords(testing::RenderLevels(m, std::vector<Finger>{f}))) {
      pipeline.Apply(r);
    }
    pipeline.TakePicture(picture, true);
    ASSERT_EQ(picture.touchOutlineCount, 1) << frame;
    const TrackResult tracks = pipeline.LastTracks();
    int seen = 0;
    for (int i = 0; i < tracks.count; ++i) {
      const TouchRecord& t = tracks.touches[i];
      if (t.state == kTouchUnassigned) continue;
      ++seen;
      EXPECT_EQ(t.state, frame == 0 ? kTouchNew : kTouchContinuing) << frame;
      if (identity < 0) identity = t.Identity();
      EXPECT_EQ(t.Identity(), identity);
      EXPECT_NEAR(t.x / 4.0f, f.x, 3.0f) << frame;
    }
    EXPECT_EQ(seen, 1) << frame;
  }
}

}  // namespace
}  // namespace ostrel
