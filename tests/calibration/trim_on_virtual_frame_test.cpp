// The trim page's arrows against the virtual frame's calibration: each moves the pointer at
// its edge the way it points, with and without the reverse flag, and the store keeps it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/virtual_calibration.h"
#include "app/virtual_pointer.h"
#include "calibration/cal_trim.h"
#include "calibration/frame_ops.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// Where the pointer lands now for a finger in front of (x, y).
ScreenPoint PointerFor(vf::VirtualFrame& frame, int x, int y) {
  const auto at = frame.ReportedAt(GlassInFront(frame.Running(), x, y, kW, kH));
  EXPECT_TRUE(at.has_value());
  return ToScreen(at.value_or(vf::ReportedPoint{}), {0, 0, kW, kH});
}

TEST(TrimOnTheVirtualFrame, EachArrowMovesThePointerAtItsEdgeItsWay) {
  struct Case {
    TrimArrow arrow;
    ScreenPoint near;  // a finger near the arrow's edge
    int dx;            // the sign the pointer moves by
    int dy;
  };
  const Case cases[] = {
      {TrimArrow::kTopUp, {kW / 2, 100}, 0, -1},
      {TrimArrow::kTopDown, {kW / 2, 100}, 0, 1},
      {TrimArrow::kBottomUp, {kW / 2, kH - 100}, 0, -1},
      {TrimArrow::kBottomDown, {kW / 2, kH - 100}, 0, 1},
      {TrimArrow::kLeftLeft, {100, kH / 2}, -1, 0},
      {TrimArrow::kLeftRight, {100, kH / 2}, 1, 0},
      {TrimArrow::kRightLeft, {kW - 100, kH / 2}, -1, 0},
      {TrimArrow::kRightRight, {kW - 100, kH / 2}, 1, 0},
  };
  const auto sign = [](int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  for (int reverse : {0, 1}) {
    vf::FrameProfile profile = testing::NamedProfile("skewed-calibration");
    profile.reverse = static_cast<std::uint8_t>(reverse);
    testing::VirtualRig rig(profile);
    CalTrim trim(*rig.device);
    trim.AdjustTrim(0, 0, 0, 0);  // as the page opens the tab: the flag is read
    trim.SelectStep(3);
    for (const Case& c : cases) {
      const ScreenPoint before = PointerFor(*rig.frame, c.near.x, c.near.y);
      trim.OnArrow(c.arrow);
      const ScreenPoint after = PointerFor(*rig.frame, c.near.x, c.near.y);
      EXPECT_EQ(sign(after.x - before.x), c.dx)
          << "arrow " << static_cast<int>(c.arrow) << " reverse " << reverse;
      EXPECT_EQ(sign(after.y - before.y), c.dy)
          << "arrow " << static_cast<int>(c.arrow) << " reverse " << reverse;
      EXPECT_GE(std::abs(after.x - before.x) + std::abs(after.y - before.y), 2)
          << "ten units move the pointer by two pixels or more on this screen";
    }
  }
}

TEST(TrimOnTheVirtualFrame, StoreKeepsTheTrimmedValuesOverAReset) {
  testing::VirtualRig rig("skewed-calibration");
  CalTrim trim(*rig.device);
  trim.AdjustTrim(0, 0, 0, 0);
  trim.SelectStep(3);
  trim.OnArrow(TrimArrow::kLeftLeft);
  trim.OnArrow(TrimArrow::kLeftLeft);
  EXPECT_EQ(trim.ValueText(), "6E-3C-F8C-1068") << "x1 90 + 20";
  ASSERT_EQ(trim.StoreToDevice(), kOk);
  // Outside a calibration view a reset brings the factory record; the stored one comes back
  // with the next start of the frame.
  ASSERT_EQ(ResetCal(*rig.device), kOk);
  rig.frame->Unplug();
  rig.frame->Replug();
  TwoPointCal back;
  int r = kOk;
  for (int i = 0; i < 50 && (r = ReadTwoPointCal(*rig.device, back)) != kOk; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(r, kOk);
  EXPECT_EQ(TwoPointCalText(back), "6E-3C-F8C-1068");
}

}  // namespace
}  // namespace ostrel
