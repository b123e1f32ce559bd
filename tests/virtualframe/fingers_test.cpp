// Fingers on the glass: identities, and how much of a beam's straight path they cover.
#include "virtualframe/fingers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel::vf {
namespace {

// Ids come from the lowest free number starting at 1, and a lifted id stays taken until a report
// no longer shows it. Reported takes the ids a report showed and, second, those held back.
TEST(FingerSet, IdsStartAtOneAndComeFreeOnlyAfterTheLiftWasReported) {
  FingerSet set;
  const int a = *set.Place({10, 10});
  const int b = *set.Place({20, 10});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  std::vector<int> shown{a, b};
  set.Reported(shown, {});
  ASSERT_TRUE(set.Lift(a));
  EXPECT_FALSE(set.Lift(a)) << "already lifted";
  EXPECT_FALSE(set.Move(a, {1, 1}));
  // Id 1 was lifted after the last report, so its lift is still to be shown and 2 is in use; the
  // next free number is 3.
  EXPECT_EQ(*set.Place({30, 10}), 3) << "1 is still to be reported lifted";
  set.Reported(std::vector<int>{b, 3}, {});
  // This report showed 3 and not 1, so id 1 is free again and the lowest free number goes to the
  // new finger.
  EXPECT_EQ(*set.Place({40, 10}), 1);
  // Down holds b, 3 and the new 1; the lifted first finger is no longer among them.
  EXPECT_EQ(set.Down().size(), 3u);
}

// Sizes above 0 and up to 200 are accepted; a NaN or infinite coordinate refuses the placement.
TEST(FingerSet, RefusesSizesAndPlacesNoFingerHas) {
  FingerSet set;
  EXPECT_FALSE(set.Place({10, 10}, 0.0));
  EXPECT_FALSE(set.Place({10, 10}, -3.0));
  EXPECT_FALSE(set.Place({10, 10}, 200.5));
  EXPECT_FALSE(set.Place({std::nan(""), 10}));
  EXPECT_FALSE(set.Place({10, INFINITY}));
  EXPECT_TRUE(set.Place({10, 10}, 200.0));
  // The refused move leaves the finger where it was, as the next line checks.
  EXPECT_FALSE(set.Move(1, {NAN, 0}));
  EXPECT_EQ(set.Down().front().centre, (GlassPoint{10, 10}));
}

// A finger lifted before any report is shown once; one never seen (outside the sensed area,
// so neither shown nor held back) goes at the next report.
TEST(FingerSet, LiftedFingersStayExactlyAsLongAsAReportNeedsThem) {
  FingerSet set;
  const int tap = *set.Place({10, 10});
  const int unseen = *set.Place({-50, 10});
  set.Lift(tap);
  set.Lift(unseen);
  EXPECT_TRUE(set.Down().empty());
  EXPECT_EQ(set.ForReport().size(), 2u);
  // The tap was shown and the unseen finger was in neither list, so the unseen one leaves.
  set.Reported(std::vector<int>{tap}, {});
  EXPECT_TRUE(set.ForReport().empty()) << "the tap's lift is the next report's";
  EXPECT_FALSE(set.Empty());
  set.Reported({}, {});
  EXPECT_TRUE(set.Empty());

  const int waiting = *set.Place({10, 10});
  set.Lift(waiting);
  // An id in the held-back list has not been shown yet, so its lift stays due for a report.
  set.Reported({}, std::vector<int>{waiting});
  ASSERT_EQ(set.ForReport().size(), 1u) << "held back for want of room, still to be shown";
}

// The size field is a diameter: with 10, the circle reaches 5 from its centre.
struct CoverCase {
  const char* what;
  std::vector<Finger> fingers;
  GlassPoint a;
  GlassPoint b;
  double covered;
};

void PrintTo(const CoverCase& c, std::ostream* os) {
  *os << c.what;
}

class Covered : public ::testing::TestWithParam<CoverCase> {};

TEST_P(Covered, LengthUnderTheFingers) {
  const CoverCase& c = GetParam();
  EXPECT_NEAR(CoveredLength(c.fingers, c.a, c.b), c.covered, 1e-9);
}

// Chord length is 2·√(r² − d²); with r 5 and d 3 that is 8.
const double kChord6 = 2 * std::sqrt(25.0 - 9.0);  // 10 mm finger, line 3 mm from its centre

INSTANTIATE_TEST_SUITE_P(
    Cases, Covered,
    ::testing::Values(
        CoverCase{"through the centre", {{1, {50, 50}, 10}}, {0, 50}, {100, 50}, 10.0},
        CoverCase{"a chord", {{1, {50, 53}, 10}}, {0, 50}, {100, 50}, kChord6},
        CoverCase{"slanted through the centre", {{1, {50, 50}, 10}}, {0, 0}, {100, 100}, 10.0},
        CoverCase{"missing", {{1, {50, 60}, 10}}, {0, 50}, {100, 50}, 0.0},
        CoverCase{"grazing", {{1, {50, 55}, 10}}, {0, 50}, {100, 50}, 0.0},
        CoverCase{"segment ends inside", {{1, {50, 50}, 10}}, {0, 50}, {52, 50}, 7.0},
        CoverCase{"segment inside the finger", {{1, {50, 50}, 20}}, {48, 50}, {53, 50}, 5.0},
        CoverCase{"overlap counts once",
                  {{1, {50, 50}, 10}, {2, {56, 50}, 10}},
                  {0, 50},
                  {100, 50},
                  16.0},
        CoverCase{"two apart", {{1, {20, 50}, 10}, {2, {80, 50}, 8}}, {0, 50}, {100, 50}, 18.0},
        CoverCase{"no fingers", {}, {0, 50}, {100, 50}, 0.0},
        CoverCase{"a point", {{1, {50, 50}, 10}}, {50, 50}, {50, 50}, 0.0}),
    [](const auto& tp) {
      // Spaces become underscores so the case text can serve as a test name.
      std::string name = tp.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// The fingers sit at x 10, 30, …, 790 with diameter 10, so none overlap. Each adds 10, giving 400.
TEST(Covered, ManyFingersAreCountedLikeFew) {
  std::vector<Finger> fingers;
  for (int i = 0; i < 40; ++i) fingers.push_back({i + 1, {10.0 + 20 * i, 100}, 10});
  EXPECT_NEAR(CoveredLength(fingers, {0, 100}, {1000, 100}), 40 * 10.0, 1e-9);
}

}  // namespace
}  // namespace ostrel::vf
