// The calibration views correct the frame's record step by step from where the pointer lands;
// these tests run their correction rules against the frame's mapping and check that the runs
// end on the targets, for every rotation and reverse setting and on two screen sizes.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "virtualframe/frame_calibration.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::vf {
namespace {

struct Screen {
  int w;
  int h;
};
struct Px {
  int x;
  int y;
};

struct Mounting {
  Screen screen;
  int rotation;
  int reverse;
};

std::string Name(const Mounting& s) {
  return std::to_string(s.screen.w) + "x" + std::to_string(s.screen.h) + "Rotation" +
         std::to_string(s.rotation) + "Reverse" + std::to_string(s.reverse);
}

std::vector<Mounting> AllSetups() {
  std::vector<Mounting> out;
  for (Screen s : {Screen{1920, 1080}, Screen{800, 800}}) {
    for (int rev = 0; rev <= 1; ++rev) {
      for (int rot = 0; rot <= 3; ++rot) out.push_back({s, rot, rev});
    }
  }
  return out;
}

// The frame as it is mounted: the finger in front of a screen pixel lies where a frame with
// the factory calibration reports that pixel's centre.
RawPoint FingerInFront(Px p, const Mounting& s) {
  const CalValuePoint c =
      UndoMounting({(p.x + 0.5) * kCalFull / s.screen.w, (p.y + 0.5) * kCalFull / s.screen.h},
                   s.rotation, s.reverse);
  return {c.x * 8, c.y * 8};
}

// Where the pointer lands: the reported position scaled to the screen.
Px Pointer(const FrameCalibration& cal, RawPoint finger, const Mounting& s) {
  const ReportedPoint r = MapToReported(cal, finger, static_cast<std::uint8_t>(s.rotation),
                                        static_cast<std::uint8_t>(s.reverse));
  return {r.x * s.screen.w / 32768, r.y * s.screen.h / 32768};
}

FrameCalibration SkewedFrame(int mode) {
  FrameProfile p;
  EXPECT_TRUE(BuiltInProfile("skewed-calibration", p));
  FrameCalibration cal = FrameCalibration::FromProfile(p);
  cal.mode = static_cast<std::uint8_t>(mode);
  return cal;
}

// The two-point view: once the pointer is stable on a target, every tick adds the pixel error
// into the record by its correction table and writes it, until the pointer is on the target.
class TwoPointRun {
 public:
  TwoPointRun(const Mounting& s, FrameCalibration& frame) : s_(s), frame_(frame) {
    // The view reads the corners as unsigned 16-bit values.
    x1_ = frame.twoLive.values[0];
    y1_ = frame.twoLive.values[1];
    x2_ = frame.twoLive.values[4];
    y2_ = frame.twoLive.values[5];
  }

  // Ticks until the exact hit on the target; -1 when it never comes.
  int Target(bool topLeft) {
    const Px t = topLeft ? Px{150, 150} : Px{s_.screen.w - 150, s_.screen.h - 150};
    const RawPoint finger = FingerInFront(t, s_);
    for (int tick = 1; tick <= kTickLimit; ++tick) {
      Px p = Pointer(frame_, finger, s_);
      int dx = p.x - t.x;
      int dy = p.y - t.y;
      if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        if (dx == 0 && dy == 0) {
          nearMiss_ = 0;
          return tick;
        }
        if (nearMiss_++ > 10) {
          --dx;
          --dy;
          nearMiss_ = 0;
        }
      }
      Correct(topLeft, dx, dy);
      const TwoPointRecord written = TwoPointFromCorners(x1_, y1_, x2_, y2_);
      if (UsableTwoPoint(written)) frame_.twoLive = written;
    }
    return -1;
  }

 private:
  static constexpr int kTickLimit = 500;

  void Correct(bool topLeft, int dx, int dy) {
    const int k = s_.reverse == 1 ? 4 + s_.rotation : s_.rotation;
    if (topLeft) {
      switch (k) {
        case 0:
          x1_ += dx, y1_ += dy;
          break;
        case 1:
          x1_ += dy, y2_ -= dx;
          break;
        case 2:
          x2_ -= dx, y2_ -= dy;
          break;
        case 3:
          x2_ -= dy, y1_ += dx;
          break;
        case 4:
          x2_ -= dx, y1_ += dy;
          break;
        case 5:
          x2_ -= dy, y2_ -= dx;
          break;
        case 6:
          x1_ += dx, y2_ -= dy;
          break;
        case 7:
          x1_ += dy, y1_ += dx;
          break;
      }
    } else {
      switch (k) {
        case 0:
          x2_ += dx, y2_ += dy;
          break;
        case 1:
          x2_ += dy, y1_ -= dx;
          break;
        case 2:
          x1_ -= dx, y1_ -= dy;
          break;
        case 3:
          x1_ -= dy, y2_ += dx;
          break;
        case 4:
          x1_ -= dx, y2_ += dy;
          break;
        case 5:
          x1_ -= dy, y1_ -= dx;
          break;
        case 6:
          x2_ += dx, y1_ -= dy;
          break;
        case 7:
          x2_ += dy, y2_ += dx;
          break;
      }
    }
  }

  Mounting s_;
  FrameCalibration& frame_;
  int x1_, y1_, x2_, y2_;
  int nearMiss_ = 0;
};

class TwoPointConvergence : public ::testing::TestWithParam<Mounting> {};

// One run hits both targets exactly in turn. The bottom-right correction moves the pointer at
// the top-left target by a small fraction of itself (the record's corners are the screen's
// corners, the targets lie 150 pixels inside), so after one run the top-left target may be off
// by a few pixels; after a second run by at most one.
TEST_P(TwoPointConvergence, TheViewsCorrectionsEndOnBothTargets) {
  const Mounting& s = GetParam();
  FrameCalibration frame = SkewedFrame(1);
  const Px tl{150, 150};
  const Px br{s.screen.w - 150, s.screen.h - 150};
  const auto error = [&](Px t) {
    const Px p = Pointer(frame, FingerInFront(t, s), s);
    return Px{std::abs(p.x - t.x), std::abs(p.y - t.y)};
  };
  ASSERT_GT(error(tl).x + error(tl).y, 8) << "a real miss to start";
  // What the bottom-right correction carries over to the top-left target, plus a pixel of
  // rounding: the targets' distance from the near screen edge over their distance apart.
  const Px startBr = error(br);
  const Px carried{startBr.x * 150 / (s.screen.w - 300) + 1,
                   startBr.y * 150 / (s.screen.h - 300) + 1};

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    TwoPointRun run(s, frame);
    const int ticksTl = run.Target(true);
    const int ticksBr = run.Target(false);
    ASSERT_GT(ticksTl, 0);
    ASSERT_GT(ticksBr, 0);
    EXPECT_LT(ticksTl + ticksBr, 150) << "ticks of 20 ms: the run takes a few seconds at most";
    EXPECT_EQ(error(br).x + error(br).y, 0);
    EXPECT_LE(error(tl).x, round == 1 ? carried.x : 1);
    EXPECT_LE(error(tl).y, round == 1 ? carried.y : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, TwoPointConvergence, ::testing::ValuesIn(AllSetups()),
                         [](const auto& tp) { return Name(tp.param); });

// The nine targets in display order (calStep 0..8) and the slot each corrects, by reverse and
// rotation, with the increment of the pixel error: the nine-point view's tables.
constexpr std::array<std::array<int, 9>, 8> kSlot = {{
    {0, 6, 1, 7, 2, 8, 3, 5, 4},  // not reversed, rotation 0
    {3, 5, 0, 6, 1, 7, 2, 8, 4},
    {2, 8, 3, 5, 0, 6, 1, 7, 4},
    {1, 7, 2, 8, 3, 5, 0, 6, 4},
    {1, 6, 0, 5, 3, 8, 2, 7, 4},  // reversed, rotation 0
    {2, 7, 1, 6, 0, 5, 3, 8, 4},
    {3, 8, 2, 7, 1, 6, 0, 5, 4},
    {0, 5, 3, 8, 2, 7, 1, 6, 4},
}};

Px Increment(const Mounting& s, int dx, int dy) {
  const int k = s.reverse == 1 ? 4 + s.rotation : s.rotation;
  switch (k) {
    case 0:
      return {dx, dy};
    case 1:
      return {dy, -dx};
    case 2:
      return {-dx, -dy};
    case 3:
      return {-dy, dx};
    case 4:
      return {-dx, dy};
    case 5:
      return {-dy, -dx};
    case 6:
      return {dx, -dy};
    default:
      return {dy, dx};
  }
}

std::array<Px, 9> NineTargets(Screen sc) {
  const int l = sc.w / 32, c = sc.w / 2, r = sc.w - sc.w / 32;
  const int t = sc.h / 32, m = sc.h / 2, b = sc.h - sc.h / 32;
  return {{{l, t}, {c, t}, {r, t}, {r, m}, {r, b}, {c, b}, {l, b}, {l, m}, {c, m}}};
}

class NinePointConvergence : public ::testing::TestWithParam<Mounting> {};

TEST_P(NinePointConvergence, FeedBackCorrectionsEndOnEveryTarget) {
  const Mounting& s = GetParam();
  FrameCalibration frame = SkewedFrame(2);
  std::array<int, 18> cal{};
  for (std::size_t i = 0; i < cal.size(); ++i) cal[i] = frame.nineLive.values[i];
  const std::array<Px, 9> targets = NineTargets(s.screen);
  const int k = s.reverse == 1 ? 4 + s.rotation : s.rotation;
  int nearMiss = 0;
  for (int step : {8, 1, 5, 7, 3, 0, 2, 4, 6}) {
    SCOPED_TRACE(step);
    const Px t = targets[static_cast<std::size_t>(step)];
    const RawPoint finger = FingerInFront(t, s);
    bool accepted = false;
    for (int tick = 0; tick < 300 && !accepted; ++tick) {
      const Px p = Pointer(frame, finger, s);
      const int dx = p.x - t.x;
      const int dy = p.y - t.y;
      if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
        if ((dx == 0 && dy == 0) || nearMiss > 10) {
          nearMiss = 0;
          accepted = true;
          continue;
        }
        ++nearMiss;
      }
      const std::size_t slot = static_cast<std::size_t>(kSlot[k][static_cast<std::size_t>(step)]);
      const Px inc = Increment(s, dx, dy);
      cal[2 * slot] += inc.x;
      cal[2 * slot + 1] += inc.y;
      std::array<std::int32_t, 18> values{};
      std::copy(cal.begin(), cal.end(), values.begin());
      const NinePointRecord written = NinePointFromValues(values);
      if (UsableNinePoint(written)) frame.nineLive = written;
    }
    ASSERT_TRUE(accepted);
  }
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Px p = Pointer(frame, FingerInFront(targets[i], s), s);
    EXPECT_LE(std::abs(p.x - targets[i].x), 1) << "target " << i;
    EXPECT_LE(std::abs(p.y - targets[i].y), 1) << "target " << i;
  }
}

// General: after the reset the frame reports raw positions; the nine pointer positions are
// turned into a record by the view's formula for the display orientation (here the same as
// the frame's rotation) and its reverse rule, and the frame then puts every target right.
TEST_P(NinePointConvergence, GeneralRunPutsEveryTargetRight) {
  const Mounting& s = GetParam();
  FrameCalibration frame = SkewedFrame(2);
  frame.Reset();  // outside a calibration view: the factory record
  ASSERT_EQ(frame.nineLive, FactoryNinePoint());
  const std::array<Px, 9> targets = NineTargets(s.screen);
  // Samples by slot P0..P8: top-left, top-right, bottom-right, bottom-left, centre,
  // middle-left, top-centre, middle-right, bottom-centre.
  constexpr std::array<int, 9> kTargetOfSlot = {0, 2, 4, 6, 8, 7, 1, 3, 5};
  std::array<Px, 9> sample{};
  for (std::size_t slot = 0; slot < 9; ++slot) {
    const Px t = targets[static_cast<std::size_t>(kTargetOfSlot[slot])];
    sample[slot] = Pointer(frame, FingerInFront(t, s), s);
  }
  const auto fx = [&](int v) { return v * 4096 / s.screen.w; };
  const auto fy = [&](int v) { return v * 4096 / s.screen.h; };
  constexpr std::array<std::array<int, 9>, 4> kTake = {{{0, 1, 2, 3, 4, 5, 6, 7, 8},
                                                        {1, 2, 3, 0, 4, 6, 7, 8, 5},
                                                        {2, 3, 0, 1, 4, 7, 8, 5, 6},
                                                        {3, 0, 1, 2, 4, 8, 5, 6, 7}}};
  std::array<std::int32_t, 18> p{};
  for (std::size_t k = 0; k < 9; ++k) {
    const Px v = sample[static_cast<std::size_t>(kTake[static_cast<std::size_t>(s.rotation)][k])];
    switch (s.rotation) {
      case 1:
        p[2 * k] = fy(v.y), p[2 * k + 1] = 4096 - fx(v.x);
        break;
      case 2:
        p[2 * k] = 4096 - fx(v.x), p[2 * k + 1] = 4096 - fy(v.y);
        break;
      case 3:
        p[2 * k] = 4096 - fy(v.y), p[2 * k + 1] = fx(v.x);
        break;
      default:
        p[2 * k] = fx(v.x), p[2 * k + 1] = fy(v.y);
        break;
    }
  }
  if (s.reverse == 1) {
    constexpr std::array<int, 9> kMirror = {1, 0, 3, 2, 4, 7, 6, 5, 8};
    const std::array<std::int32_t, 18> old = p;
    for (std::size_t k = 0; k < 9; ++k) {
      const std::size_t m = static_cast<std::size_t>(kMirror[k]);
      p[2 * k] = 4096 - old[2 * m];
      p[2 * k + 1] = old[2 * m + 1];
    }
  }
  const NinePointRecord record = NinePointFromValues(p);
  ASSERT_TRUE(UsableNinePoint(record));
  frame.nineLive = record;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Px at = Pointer(frame, FingerInFront(targets[i], s), s);
    EXPECT_LE(std::abs(at.x - targets[i].x), 1) << "target " << i;
    EXPECT_LE(std::abs(at.y - targets[i].y), 1) << "target " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, NinePointConvergence, ::testing::ValuesIn(AllSetups()),
                         [](const auto& tp) { return Name(tp.param); });

}  // namespace
}  // namespace ostrel::vf
