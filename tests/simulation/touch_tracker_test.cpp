/*
 * Tests the touch tracker by feeding it one frame of touch records at a time and checking the
 * identity, state and position it reports for each touch, along with one Kalman step and the hints
 * it gives out. At builds a record and Frame runs one Track call. Touches keeps the records whose
 * state is not unassigned and checks that each one stands at the index of its identity. Each test
 * makes its own tracker, so state carries over only between the Frame calls of one test, and the
 * order of those calls is the scenario.
 */
#include "simulation/touch_tracker.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

// Every record gets the same 40 by 24 size, so only position and value vary. Coordinates are
// narrowed to 16 bits, so the tests keep them within ±32767.
TouchRecord At(int x, int y, int value = 100) {
  TouchRecord r;
  r.x = static_cast<std::int16_t>(x);
  r.y = static_cast<std::int16_t>(y);
  r.w = 40;
  r.h = 24;
  r.value = value;
  return r;
}

// The records are taken by value so that a brace list of At calls can be passed straight in. One
// call is one frame.
TrackResult Frame(TouchTracker& t, std::vector<TouchRecord> records) {
  return t.Track(records);
}

// The records of a result that carry a touch, as (identity, state, x, y).
struct Seen {
  int identity, state, x, y;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << s.identity << ", " << s.state << ", " << s.x << ", " << s.y << "}";
}
std::vector<Seen> Touches(const TrackResult& r) {
  std::vector<Seen> v;
  // Only the first r.count entries are looked at. Unassigned entries within the count are skipped,
  // which the test of free lower identities relies on.
  for (int i = 0; i < r.count; ++i) {
    const TouchRecord& t = r.touches[i];
    if (t.state == kTouchUnassigned) continue;
    EXPECT_EQ(t.Identity(), i) << "a record stands at the index of its identity";
    v.push_back({t.Identity(), t.state, t.x, t.y});
  }
  return v;
}

// The innovation is 150 − 100 = 50 and the gain is 0.5, which gives (125, 25, 25). The stored
// prediction is then 125 + 25 + 25/2 = 162.5 and 25 + 25 = 50, and the covariance is 9 × (1 − 0.5)
// = 4.5.
TEST(KalmanFilter, OneStepFromAStartedTrack) {
  KalmanAxis a;
  a.state = {100.0f, 0.0f, 0.0f};
  KalmanUpdate(a, 150.0f);
  // P' is 9 everywhere, so every gain is 9 / 18; the corrected state (125, 25, 25) is
  // stored as its prediction.
  EXPECT_FLOAT_EQ(a.state[0], 162.5f);
  EXPECT_FLOAT_EQ(a.state[1], 50.0f);
  EXPECT_FLOAT_EQ(a.state[2], 25.0f);
  for (const auto& row : a.cov) {
    for (float v : row) EXPECT_FLOAT_EQ(v, 4.5f);
  }
}

TEST(TouchTracking, AMovingTouchKeepsItsIdentity) {
  TouchTracker t;
  EXPECT_EQ(Touches(Frame(t, {At(1000, 2000)})), (std::vector<Seen>{{0, kTouchNew, 1000, 2000}}));
  for (int i = 1; i < 10; ++i) {
    const int x = 1000 + 50 * i;
    EXPECT_EQ(Touches(Frame(t, {At(x, 2000)})), (std::vector<Seen>{{0, kTouchContinuing, x, 2000}}))
        << i;
  }
}

// After two frames at the same place the track is at rest, so its prediction stays at 1000 and the
// jump alone decides: 399 units still pairs, 400 does not.
TEST(TouchTracking, TheDistanceGate) {
  struct Case {
    int jump;
    bool sameTouch;
  };
  for (const Case c : {Case{399, true}, Case{400, false}}) {
    TouchTracker t;
    Frame(t, {At(1000, 1000)});
    Frame(t, {At(1000, 1000)});
    const auto after = Touches(Frame(t, {At(1000 + c.jump, 1000)}));
    if (c.sameTouch) {
      EXPECT_EQ(after, (std::vector<Seen>{{0, kTouchContinuing, 1000 + c.jump, 1000}}));
      continue;
    }
    // A new identity; the old touch coasts at its last place, then is released once.
    EXPECT_EQ(after,
              (std::vector<Seen>{{0, kTouchContinuing, 1000, 1000}, {1, kTouchNew, 1400, 1000}}));
    EXPECT_EQ(
        Touches(Frame(t, {At(1400, 1000)})),
        (std::vector<Seen>{{0, kTouchReleased, 1000, 1000}, {1, kTouchContinuing, 1400, 1000}}));
    EXPECT_EQ(Touches(Frame(t, {At(1400, 1000)})),
              (std::vector<Seen>{{1, kTouchContinuing, 1400, 1000}}));
  }
}

// Here dx = dy = 60000, so dx² + dy² = 7.2e9, which is above 2^32. The second record must still
// get identity 1, so the distance must not come out small enough to pass the gate.
TEST(TouchTracking, FarApartTouchesAreNeverTakenForOne) {
  // The squared distance of these is beyond 32 bits.
  TouchTracker t;
  Frame(t, {At(-30000, -30000)});
  const auto after = Touches(Frame(t, {At(30000, 30000)}));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[1], (Seen{1, kTouchNew, 30000, 30000}));
}

// Both records are 100 units from the track. The one listed first keeps identity 0, and the other
// becomes a new touch.
TEST(TouchTracking, OfTwoEquallyCloseTouchesTheFirstListedWins) {
  TouchTracker t;
  Frame(t, {At(1000, 1000)});
  EXPECT_EQ(Touches(Frame(t, {At(1100, 1000), At(900, 1000)})),
            (std::vector<Seen>{{0, kTouchContinuing, 1100, 1000}, {1, kTouchNew, 900, 1000}}));
}

// A single missed frame keeps the track at its last place as continuing, and a returning record
// picks it up again. Two missed frames in a row report it released once, and after that the result
// is empty.
TEST(TouchTracking, MissingOnceCoastsMissingTwiceReleases) {
  TouchTracker t;
  Frame(t, {At(500, 500)});
  Frame(t, {At(550, 500)});
  EXPECT_EQ(Touches(Frame(t, {})), (std::vector<Seen>{{0, kTouchContinuing, 550, 500}}));
  EXPECT_EQ(Touches(Frame(t, {At(650, 500)})),
            (std::vector<Seen>{{0, kTouchContinuing, 650, 500}}));
  EXPECT_EQ(Touches(Frame(t, {})), (std::vector<Seen>{{0, kTouchContinuing, 650, 500}}));
  EXPECT_EQ(Touches(Frame(t, {})), (std::vector<Seen>{{0, kTouchReleased, 650, 500}}));
  EXPECT_EQ(Frame(t, {}).count, 0);
  // The identity is free again.
  EXPECT_EQ(Touches(Frame(t, {At(9000, 9000)})), (std::vector<Seen>{{0, kTouchNew, 9000, 9000}}));
}

// Identity 0 is released while identity 1 keeps its slot. The count reaches up to the highest
// identity in use, so slot 0 still lies within it and is unassigned.
TEST(TouchTracking, ATouchKeepsItsPlaceWhenLowerIdentitiesAreFree) {
  TouchTracker t;
  Frame(t, {At(1000, 1000), At(5000, 5000)});
  Frame(t, {At(5000, 5000)});  // 0 coasts
  Frame(t, {At(5000, 5000)});  // 0 released
  const TrackResult r = Frame(t, {At(5000, 5000)});
  EXPECT_EQ(Touches(r), (std::vector<Seen>{{1, kTouchContinuing, 5000, 5000}}));
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.touches[0].state, kTouchUnassigned);
}

// Places n records 2000 units apart along x at y = 1000, far outside each other's gate. shiftLast
// moves only the last record in y.
std::vector<TouchRecord> Spread(int n, int shiftLast = 0) {
  std::vector<TouchRecord> v;
  for (int i = 0; i < n; ++i) v.push_back(At(1000 + 2000 * i, 1000));
  if (shiftLast != 0) v.back().y = static_cast<std::int16_t>(v.back().y + shiftLast);
  return v;
}

// The tracker holds ten identities at most. The eleventh record is dropped, not queued, so the
// count and the number of hints both stay at 10.
TEST(TouchTracking, AnEleventhTouchGetsNoIdentity) {
  TouchTracker t;
  const TrackResult r = Frame(t, Spread(11));
  ASSERT_EQ(r.count, 10);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(r.touches[i].state, kTouchNew);
    EXPECT_EQ(r.touches[i].x, 1000 + 2000 * i);
  }
  std::array<TouchHint, kMaxFrameTouches> hints;
  EXPECT_EQ(t.Hints(hints), 10);
}

TEST(TouchTracking, WithTenRecordsAMissingTouchIsReleasedAtOnce) {
  TouchTracker t;
  Frame(t, Spread(10));
  // The last touch jumps away: its track is released in the same frame, in the place of the
  // record that did not pair, which is lost.
  const auto after = Touches(Frame(t, Spread(10, 1000)));
  ASSERT_EQ(after.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(after[i].state, kTouchContinuing) << i;
  EXPECT_EQ(after[9], (Seen{9, kTouchReleased, 19000, 1000}));
  // Next frame the identity is free for it.
  EXPECT_EQ(Touches(Frame(t, Spread(10, 1000)))[9], (Seen{9, kTouchNew, 19000, 2000}));
}

// The value and the extra values are passed through unchanged. The tag keeps its other bytes, but
// its second byte is overwritten with the identity, so 0x7F05AA comes back as 0x7F00AA.
TEST(TouchTracking, ValuesSizesAndTagsAreCarried) {
  TouchTracker t;
  TouchRecord r = At(400, 800, 0x12345);
  r.extra = {1, 2, 3, 4};
  r.tag = 0x7F00AA;
  const TrackResult first = Frame(t, {r});
  EXPECT_EQ(first.touches[0].extra, (std::array<std::int16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(first.touches[0].tag, 0x7F00AA);  // identity 0 in the second byte
  EXPECT_EQ(first.touches[0].value, 0x12345);
  r.tag = 0x7F05AA;  // another second byte from the extraction is replaced
  EXPECT_EQ(Frame(t, {r}).touches[0].tag, 0x7F00AA);
}

// Positions and sizes are divided by 4: 400 → 100, 800 → 200, 40 → 10 and 20 → 5. The value
// 0x12345 comes back as its low 16 bits, 0x2345.
TEST(TrackerHints, PredictionsInMillimetres) {
  TouchTracker t;
  TouchRecord r = At(400, 800, 0x12345);
  r.w = 40;
  r.h = 20;
  Frame(t, {r});
  std::array<TouchHint, kMaxFrameTouches> hints;
  ASSERT_EQ(t.Hints(hints), 1);
  EXPECT_EQ(hints[0], (TouchHint{100.0f, 200.0f, 10.0f, 5.0f, 0x2345, 0}));
}

// Records at 32000, 32300 and 32600 build up a velocity of 300 per frame, so the tracked state
// goes past 32767. The hint is held at 32767 / 4 = 8191.75.
TEST(TrackerHints, APredictionPastThe16BitRangeIsHeldAtItsEdge) {
  TouchTracker t;
  for (int x : {32000, 32300, 32600}) Frame(t, {At(x, 100)});
  ASSERT_GT(t.Slot(0).x.state[0], 32767.0f);
  std::array<TouchHint, kMaxFrameTouches> hints;
  ASSERT_EQ(t.Hints(hints), 1);
  EXPECT_FLOAT_EQ(hints[0].x, 32767.0f / 4.0f);
}

// After Clear no hints are given, and a touch at a place a track held gets identity 0 and is
// reported as new, not continuing.
TEST(TouchTracker, ClearFreesEveryTrack) {
  TouchTracker t;
  Frame(t, {At(100, 100), At(3000, 3000)});
  t.Clear();
  std::array<TouchHint, kMaxFrameTouches> hints;
  EXPECT_EQ(t.Hints(hints), 0);
  EXPECT_EQ(Touches(Frame(t, {At(3000, 3000)})), (std::vector<Seen>{{0, kTouchNew, 3000, 3000}}));
}

}  // namespace
}  // namespace ostrel
