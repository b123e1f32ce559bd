// The desktop tool's pointer on the built-in frame: beats of touch output become mouse presses,
// drags and releases in mouse mode and touch points in the touch modes.
#include "app/virtual_pointer.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Kind = PointerAction::Kind;
using State = TouchPoint::State;

constexpr ScreenRect kScreen{0, 0, 1920, 1080};

vf::TouchContact Contact(int id, int x, int y, bool down = true) {
  vf::TouchContact c;
  c.id = id;
  // Coordinates are narrowed to 16 bits, the width of the reported touch positions.
  c.at = {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)};
  c.down = down;
  return c;
}

// One beat is one touch report: a mode byte and its contacts. In these tests mode 1 acts as mouse
// mode, and modes 2 and 3 give touch points.
vf::TouchOutput Beat(std::uint8_t mode, std::vector<vf::TouchContact> contacts) {
  return {mode, std::move(contacts)};
}

PointerAction MouseAt(Kind kind, int x, int y) {
  PointerAction a;
  a.kind = kind;
  a.at = {x, y};
  return a;
}

PointerAction Touch(std::vector<TouchPoint> points) {
  PointerAction a;
  a.kind = Kind::kTouch;
  a.points = std::move(points);
  return a;
}

// Reported values 0 to 32767 span the screen: 16384 × 1920 / 32768 = 960, and 32767 gives 1919.
// The rect's origin is added, so 16384 across an 800-wide rect at x 100 gives 100 + 400 = 500.
TEST(ToScreen, TheReportedRangeSpansTheScreen) {
  EXPECT_EQ(ToScreen({0, 0}, kScreen), (ScreenPoint{0, 0}));
  EXPECT_EQ(ToScreen({16384, 16384}, kScreen), (ScreenPoint{960, 540}));
  EXPECT_EQ(ToScreen({32767, 32767}, kScreen), (ScreenPoint{1919, 1079}));
  EXPECT_EQ(ToScreen({16384, 0}, {100, 50, 800, 600}), (ScreenPoint{500, 50}));
}

TEST(VirtualPointer, MouseModePressesDragsAndReleases) {
  VirtualPointer p;
  EXPECT_EQ(p.Follow(Beat(1, {Contact(1, 16384, 16384)}), kScreen),
            (std::vector{MouseAt(Kind::kMousePress, 960, 540)}));
  EXPECT_TRUE(p.Follow(Beat(1, {Contact(1, 16384, 16384)}), kScreen).empty())
      << "a finger at rest moves nothing";
  // (16384 + 1707) × 1920 / 32768 = 1060.02, which lands on pixel 1060, so a move of about 100
  // pixels is a drag.
  EXPECT_EQ(p.Follow(Beat(1, {Contact(1, 16384 + 1707, 16384)}), kScreen),
            (std::vector{MouseAt(Kind::kMouseMove, 1060, 540)}));
  // A contact reported with down false releases the button at its last position.
  EXPECT_EQ(p.Follow(Beat(1, {Contact(1, 16384 + 1707, 16384, false)}), kScreen),
            (std::vector{MouseAt(Kind::kMouseRelease, 1060, 540)}));
  EXPECT_FALSE(p.MouseDown());
  // After the release nothing is held, so a lifted contact produces no action.
  EXPECT_TRUE(p.Follow(Beat(1, {Contact(1, 0, 0, false)}), kScreen).empty())
      << "a lift of nothing held";
}

TEST(VirtualPointer, AnotherContactInMouseModeEndsTheDragFirst) {
  VirtualPointer p;
  p.Follow(Beat(1, {Contact(1, 0, 0)}), kScreen);
  // A contact with a new id while the button is held ends the drag at the old point before
  // pressing at the new one.
  EXPECT_EQ(p.Follow(Beat(1, {Contact(2, 16384, 0)}), kScreen),
            (std::vector{MouseAt(Kind::kMouseRelease, 0, 0), MouseAt(Kind::kMousePress, 960, 0)}));
}

TEST(VirtualPointer, TouchModesGiveTouchPointsWithTheirStates) {
  VirtualPointer p;
  EXPECT_EQ(p.Follow(Beat(3, {Contact(1, 0, 0), Contact(2, 16384, 16384)}), kScreen),
            (std::vector{Touch({{1, State::kPressed, {0, 0}}, {2, State::kPressed, {960, 540}}})}));
  // 17000 × 1080 / 32768 = 560.3 gives row 560, so contact 2 moved and contact 1 stayed. Every
  // known contact is reported with its state, even one that stayed.
  EXPECT_EQ(
      p.Follow(Beat(3, {Contact(1, 0, 0), Contact(2, 16384, 17000)}), kScreen),
      (std::vector{Touch({{1, State::kStationary, {0, 0}}, {2, State::kMoved, {960, 560}}})}));
  EXPECT_TRUE(p.Follow(Beat(3, {Contact(1, 0, 0), Contact(2, 16384, 17000)}), kScreen).empty())
      << "nothing moved";
  // Points follow the order of the beat's contacts, and a contact with down false is released.
  EXPECT_EQ(
      p.Follow(Beat(3, {Contact(2, 16384, 17000), Contact(1, 0, 0, false)}), kScreen),
      (std::vector{Touch({{2, State::kStationary, {960, 560}}, {1, State::kReleased, {0, 0}}})}));
  // Contact 2 is missing from the empty mode-2 beat, so it is released at its last screen point.
  EXPECT_EQ(p.Follow(Beat(2, {}), kScreen),
            (std::vector{Touch({{2, State::kReleased, {960, 560}}})}))
      << "a contact no longer mentioned has gone";
  EXPECT_FALSE(p.Touching());
}

TEST(VirtualPointer, AModeChangeWhileHeldEndsTheOldKindFirst) {
  VirtualPointer p;
  p.Follow(Beat(1, {Contact(1, 0, 0)}), kScreen);
  // A switch from mouse to touch mode releases the button before pressing the touch point.
  // Switching back releases the touch point before pressing the button.
  EXPECT_EQ(
      p.Follow(Beat(3, {Contact(1, 0, 0)}), kScreen),
      (std::vector{MouseAt(Kind::kMouseRelease, 0, 0), Touch({{1, State::kPressed, {0, 0}}})}));
  EXPECT_EQ(
      p.Follow(Beat(1, {Contact(1, 0, 0)}), kScreen),
      (std::vector{Touch({{1, State::kReleased, {0, 0}}}), MouseAt(Kind::kMousePress, 0, 0)}));
}

// FrameGone lets go of whatever is held exactly once, so a second call gives nothing. A held touch
// point is released at its last screen point.
TEST(VirtualPointer, AFrameThatLeavesLetsGoOfWhatItHeld) {
  VirtualPointer mouse;
  mouse.Follow(Beat(1, {Contact(1, 16384, 0)}), kScreen);
  EXPECT_EQ(mouse.FrameGone(), (std::vector{MouseAt(Kind::kMouseRelease, 960, 0)}));
  EXPECT_TRUE(mouse.FrameGone().empty());

  VirtualPointer touch;
  touch.Follow(Beat(3, {Contact(4, 0, 16384)}), kScreen);
  EXPECT_EQ(touch.FrameGone(), (std::vector{Touch({{4, State::kReleased, {0, 540}}})}));
}

}  // namespace
}  // namespace ostrel
