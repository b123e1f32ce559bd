// The calibration windows on the virtual frame: a finger on the frame's glass moves the pointer
// that the full-screen two-point view sees, the view corrects the frame until both targets are
// within a pixel and stores it; every button of the page takes the clicks on it, also under the
// page's wide lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "app/virtual_calibration.h"
#include "app/virtual_frame_control.h"
#include "app/virtual_pointer.h"
#include "calibration/frame_ops.h"
#include "calibration/nine_point_run.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "support/link_fixture.h"
#include "support/virtual_rig.h"
#include "ui/calibration/CCal9ViewDlg.h"
#include "ui/calibration/CCalViewDlg.h"
#include "ui/calibration/CCalibrationDlg.h"
#include "ui/calibration/CSaveCaldataDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/VirtualPointerOutput.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::WaitUntil;

constexpr int kW = 1920;
constexpr int kH = 1080;

// The desktop tool on the virtual frame: the frame's control, the link on it and the pointer
// output that turns the frame's touch output into the mouse of the tool's windows.
struct DesktopRig {
  std::shared_ptr<vf::VirtualFrame> frame;
  VirtualFrameControl control;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
  ui::VirtualPointerOutput pointer{control};

  explicit DesktopRig(const vf::FrameProfile& profile)
      : frame(std::make_shared<vf::VirtualFrame>(profile, testing::QuickFrameOptions())),
        control(frame, testing::QuickFrameOptions()),
        link(std::make_unique<CHidLink>(testing::TestLinkOptions(control.Transport()))),
        device(std::make_unique<CTouchDevice>(*link)) {}
  ~DesktopRig() { frame->LiftAllFingers(); }

  std::optional<int> Touch(CalPointer at) {
    return frame->PutFinger(GlassInFront(frame->Running(), at.x, at.y, kW, kH));
  }
  // Where the pointer lands for a finger in front of `at`.
  ScreenPoint PointerFor(CalPointer at) const {
    const auto reported = frame->ReportedAt(GlassInFront(frame->Running(), at.x, at.y, kW, kH));
    EXPECT_TRUE(reported.has_value());
    return ToScreen(reported.value_or(vf::ReportedPoint{}), {0, 0, kW, kH});
  }
};

TEST(CalibrationOnTheVirtualFrame, AFingerCalibratesTheTwoPointViewThroughThePointer) {
  vf::FrameProfile profile = testing::NamedProfile("skewed-calibration");
  profile.touchMode = 3;  // the view switches the frame to mouse mode and back
  DesktopRig rig(profile);
  const CalPointer topLeft{150, 150};
  const CalPointer bottomRight{kW - 150, kH - 150};
  const ScreenPoint missed = rig.PointerFor(bottomRight);
  ASSERT_GT(std::abs(missed.x - bottomRight.x) + std::abs(missed.y - bottomRight.y), 10);

  int asked = 0;
  ui::CSaveCaldataDlg::SetAnswerHookForTests([&] {
    ++asked;
    return kSaveYes;
  });
  int closed = 0;
  ui::CCalViewDlg view(*rig.device, nullptr);
  view.SetOnViewClosed([&](const CalRunEnd&) { ++closed; });
  view.StartTwoPointCal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

  // The finger rests on the target the view asks for until it takes the hit, then lifts: the
  // top-left, the bottom-right, and the top-left again, which the bottom-right corrections moved.
  std::vector<CornerTarget> touched;
  while (!view.isHidden() && touched.size() < 6) {
    const CornerTarget target = view.Run().State().activeTarget;
    touched.push_back(target);
    std::optional<int> finger = rig.Touch(target == CornerTarget::kTopLeft ? topLeft : bottomRight);
    ASSERT_TRUE(finger);
    ASSERT_TRUE(WaitUntil(
        [&] { return view.isHidden() || view.Run().State().activeTarget != target; }, 60000));
    rig.frame->LiftFinger(*finger);
    ASSERT_TRUE(WaitUntil([&] { return rig.frame->FingersIdle(); }));
  }
  ui::CSaveCaldataDlg::SetAnswerHookForTests({});
  ASSERT_TRUE(view.isHidden());
  ASSERT_GE(touched.size(), 3u);
  EXPECT_EQ(touched[0], CornerTarget::kTopLeft);
  EXPECT_EQ(touched[1], CornerTarget::kBottomRight);
  EXPECT_EQ(touched[2], CornerTarget::kTopLeft);

  EXPECT_EQ(asked, 1);
  EXPECT_EQ(closed, 1);
  for (CalPointer target : {topLeft, bottomRight}) {
    const ScreenPoint p = rig.PointerFor(target);
    EXPECT_LE(std::abs(p.x - target.x), 1) << target.x;
    EXPECT_LE(std::abs(p.y - target.y), 1) << target.x;
  }
  int mode = 0, lock = 0, extension = 0;
  ASSERT_EQ(GetTouchMode(*rig.device, mode, lock, extension), kOk);
  EXPECT_EQ(mode, 3);
  // Stored: what the frame starts with again.
  TwoPointCal live;
  ASSERT_EQ(ReadTwoPointCal(*rig.device, live), kOk);
  ASSERT_EQ(ResetCal(*rig.device), kOk);
  rig.control.Unplug();
  rig.control.Replug();
  ASSERT_TRUE(WaitUntil([&] { return rig.frame->Present(); }));
  TwoPointCal stored;
  ASSERT_TRUE(WaitUntil([&] { return ReadTwoPointCal(*rig.device, stored) == kOk; }));
  EXPECT_EQ(TwoPointCalText(stored), TwoPointCalText(live));
}

// In the touch modes the frame's contacts are touch points; the nine-point view, which leaves
// the touch mode as it is, takes the mouse events Qt makes of them.
TEST(CalibrationOnTheVirtualFrame, TouchPointsCalibrateTheNinePointView) {
  vf::FrameProfile profile = testing::NamedProfile("large");
  const vf::FrameProfile skewed = testing::NamedProfile("skewed-calibration");
  profile.ninePointCal = skewed.ninePointCal;
  profile.calMode = CAL_MODE_NINE_POINT;
  ASSERT_EQ(profile.touchMode, 3);
  DesktopRig rig(profile);
  ui::CSaveCaldataDlg::SetAnswerHookForTests([] { return kSaveYes; });
  ui::CCal9ViewDlg view(*rig.device, nullptr);
  view.StartNinePointCal(NINE_METHOD_FEEDBACK);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  for (int visited = 0; visited < kNineTargets && view.isVisible(); ++visited) {
    const int step = view.Run().State().calStep;
    const std::optional<int> finger = rig.Touch(view.Run().TargetPoint(step));
    ASSERT_TRUE(finger);
    ASSERT_TRUE(
        WaitUntil([&] { return view.Run().State().calStep != step || view.isHidden(); }, 60000))
        << "step " << step;
    rig.frame->LiftFinger(*finger);
    ASSERT_TRUE(WaitUntil([&] { return rig.frame->FingersIdle(); }));
  }
  ui::CSaveCaldataDlg::SetAnswerHookForTests({});
  EXPECT_TRUE(view.isHidden());

  // A tap on "退出" is a click of the button.
  view.StartNinePointCal(NINE_METHOD_FEEDBACK);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const CalRect exit = view.Run().State().exitButton;
  const std::optional<int> tap = rig.Touch({exit.x + exit.w / 2, exit.y + exit.h / 2});
  ASSERT_TRUE(tap);
  ASSERT_TRUE(WaitUntil([&] { return !rig.frame->FingersDown().empty(); }));
  rig.frame->LiftFinger(*tap);
  EXPECT_TRUE(WaitUntil([&] { return view.isHidden(); })) << "closed without a question";
  for (int step = 0; step < kNineTargets; ++step) {
    const CalPointer t = NineTargetPoint(step, kW, kH);
    const ScreenPoint at = rig.PointerFor(t);
    EXPECT_LE(std::abs(at.x - t.x), 1) << "step " << step;
    EXPECT_LE(std::abs(at.y - t.y), 1) << "step " << step;
  }
}

// The question blocks every other window of the tool, the virtual frame's too, whose release
// would then never come: the finger held on its picture lifts when the box opens.
TEST(CalibrationOnTheVirtualFrame, AFingerHeldOnThePadLiftsWhenTheQuestionOpens) {
  DesktopRig rig(testing::NamedProfile("skewed-calibration"));
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
  auto* pad = tool.findChild<QWidget*>(QStringLiteral("finger-pad"));
  ASSERT_NE(pad, nullptr);
  QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center());
  ASSERT_EQ(rig.frame->FingersDown().size(), 1u);

  std::size_t downWhileAsked = 99;
  QTimer::singleShot(0, [&] {
    downWhileAsked = rig.frame->FingersDown().size();
    if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      box->done(kSaveCancel);
    }
  });
  EXPECT_EQ(ui::CSaveCaldataDlg::Ask(nullptr), kSaveCancel);
  EXPECT_EQ(downWhileAsked, 0u);
  QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center());
  EXPECT_TRUE(rig.frame->FingersDown().empty());
}

// The page's wide texts lie over some of its buttons: the buttons still get the clicks.
TEST(CalibrationOnTheVirtualFrame, EveryButtonOfThePageTakesClicksAllOverIt) {
  testing::VirtualRig frame("skewed-calibration");
  ui::CCalibrationDlg page(*frame.device, nullptr);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  for (int tab : {kCalTabTwoPoint, kCalTabNinePoint}) {
    QTest::mouseClick(page.Control(tab), Qt::LeftButton);
    for (auto* button : page.findChildren<ui::CMybutton*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (!button->isVisible()) continue;
      const QRect r = button->geometry();
      for (const QPoint p : {r.topLeft(), r.center(), r.bottomRight(), r.bottomLeft()}) {
        EXPECT_EQ(page.childAt(p), button)
            << "tab " << tab << ": " << button->objectName().toStdString() << " at " << p.x() << ","
            << p.y();
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
