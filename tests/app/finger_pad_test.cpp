// The finger pad of the virtual frame's window: the frame fits the picture and a picture point
// is the glass point under it.
#include "app/finger_pad.h"

#include <gtest/gtest.h>

#include "virtualframe/virtual_profile.h"

namespace ostrel {
namespace {

vf::FrameGeometry Large() {
  vf::FrameProfile p;
  EXPECT_TRUE(vf::BuiltInProfile("large", p));
  return vf::FrameGeometry::Of(p);
}

// The large frame is 1711.5 × 1031.5 mm; in a 400 × 300 picture with 6 pixels kept free the
// width decides: 388 / 1711.5 pixels per millimetre, centred in height.
TEST(FingerPad, FitsTheOutlineKeepingItsProportions) {
  const FingerPad pad(Large(), 400, 300);
  EXPECT_DOUBLE_EQ(pad.Scale(), 388 / 1711.5);
  const PadRect o = pad.Outline();
  EXPECT_DOUBLE_EQ(o.x, 6);
  EXPECT_DOUBLE_EQ(o.width, 388);
  EXPECT_NEAR(o.height, 1031.5 * 388 / 1711.5, 1e-9);
  EXPECT_NEAR(o.y, (300 - o.height) / 2, 1e-9);
  const PadRect sensed = pad.SensedArea();
  EXPECT_NEAR(sensed.x, 6 + 10 * pad.Scale(), 1e-9) << "inside the 10 mm border";
  EXPECT_NEAR(sensed.width, 199 * 8.5 * pad.Scale(), 1e-9);
}

TEST(FingerPad, PicturePointsAndGlassPointsAreEachOthersInverse) {
  const FingerPad pad(Large(), 400, 300);
  const vf::GlassPoint g = pad.ToGlass(6, pad.Outline().y);
  EXPECT_NEAR(g.x, 0, 1e-9);
  EXPECT_NEAR(g.y, 0, 1e-9);
  double px = 0;
  double py = 0;
  pad.ToPad({855.75, 515.75}, px, py);
  EXPECT_NEAR(px, 200, 1e-9) << "the frame's middle is the picture's";
  EXPECT_NEAR(py, 150, 1e-9);
  const vf::GlassPoint back = pad.ToGlass(px, py);
  EXPECT_NEAR(back.x, 855.75, 1e-9);
  EXPECT_NEAR(back.y, 515.75, 1e-9);
}

TEST(FingerPad, NoSizeGivesNoScale) {
  EXPECT_EQ(FingerPad(Large(), 10, 10).Scale(), 0);
  EXPECT_EQ(FingerPad(vf::FrameGeometry{}, 400, 300).Scale(), 0);
}

}  // namespace
}  // namespace ostrel
