// The hotkey page on the built-in virtual frame, as a technician uses it: the counts typed,
// "定位" pressed, a finger on each point the full-screen view draws, and then a finger in a
// zone lighting that zone up on the page.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <optional>
#include <string>

#include "main_window_rig.h"
#include "support/screen_fingers.h"
#include "ui/hotkeys/CHotKeyCalDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::MainWindowRig;
using ostrel::testing::WaitUntil;
using Page = CHotKeySetUpDlg;

void Type(Page& page, int control, const QString& text) {
  auto* edit = qobject_cast<QLineEdit*>(page.Control(control));
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

TEST(HotkeysOnTheVirtualFrame, PlacedByTouchAndLitByAFinger) {
  MainWindowRig rig;
  QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
  Page& page = *rig.window->Hotkeys();
  ASSERT_TRUE(page.isVisible());
  Type(page, Page::kLeftCount, QStringLiteral("3"));
  Type(page, Page::kRightCount, QStringLiteral("3"));
  Type(page, Page::kGap, QStringLiteral("10"));
  QTest::mouseClick(page.Control(Page::kLocate), Qt::LeftButton);

  CHotKeyCalDlg& view = *page.CalibrationView();
  ASSERT_TRUE(view.isVisible());
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  ASSERT_EQ(view.size(), screen);
  const std::shared_ptr<vf::VirtualFrame> frame = rig.control.Frame();
  const auto touch = [&](double px, double py) {
    const vf::GlassPoint at =
        testing::GlassAtPixel(*frame, px, py, screen.width(), screen.height());
    const int id = frame->PutFinger(at).value();
    QTest::qWait(50);
    frame->LiftFinger(id);
    return WaitUntil([&] { return frame->FingersIdle(); });
  };

  // The four points in the order the view asks for them, each pulsing while it waits.
  const ZoneCalibrationPicture picture =
      DrawZoneCalibration(view.Calibration().View(), view.width());
  ASSERT_EQ(picture.dots.size(), 4u);
  const ZoneCalState order[] = {ZoneCalState::kWaitLeftBottom, ZoneCalState::kWaitRightTop,
                                ZoneCalState::kWaitRightBottom, ZoneCalState::kReady};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(touch(picture.dots[i].cx, picture.dots[i].cy));
    if (i < 3) {
      ASSERT_TRUE(WaitUntil([&] { return view.Calibration().View().state == order[i]; })) << i;
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return !view.isVisible(); }))
      << "the zones are written, the view goes";
  EXPECT_EQ(view.Calibration().View().state, ZoneCalState::kIdle);

  // A finger at the middle of the right column's second zone lights it on the page.
  const int h = (screen.height() - (5 * 3 + 155)) / 3;
  ASSERT_TRUE(touch(screen.width() - 50, 80 + (h + 5) + h / 2.0));
  ASSERT_TRUE(WaitUntil([&] { return page.Page().SelectedZone() == 4; }))
      << "zone " << page.Page().SelectedZone();
  const QImage image = page.RenderPage();
  const HotkeyPreview preview = page.Page().Preview();
  ASSERT_EQ(preview.right.size(), 3u);
  const PixelRect lit = preview.right[1];
  EXPECT_EQ(image.pixelColor((lit.left + lit.right) / 2, (lit.top + lit.bottom) / 2), kBandColour);
  const PixelRect other = preview.right[0];
  EXPECT_EQ(image.pixelColor((other.left + other.right) / 2, (other.top + other.bottom) / 2),
            QColor(Qt::white));
}

// A finger on the glass at a screen pixel, lifted again; true once the frame is idle.
bool TapAt(vf::VirtualFrame& frame, double px, double py) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  const vf::GlassPoint at = testing::GlassAtPixel(frame, px, py, screen.width(), screen.height());
  const std::optional<int> id = frame.PutFinger(at);
  if (!id) return false;
  QTest::qWait(50);
  frame.LiftFinger(*id);
  return WaitUntil([&] { return frame.FingersIdle(); });
}

// The hotkey that fired last belongs to the frame it fired on: another frame put on the bus
// shows its own table on the page and no fired zone.
TEST(HotkeysOnTheVirtualFrame, ASwappedFrameForgetsTheFiredHotkey) {
  MainWindowRig rig("hotkeys");
  QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
  Page& page = *rig.window->Hotkeys();
  ASSERT_EQ(page.Page().State().left, 12);
  std::shared_ptr<vf::VirtualFrame> frame = rig.control.Frame();
  const vf::GlassPoint inZone = frame->HotkeyZonePoint(3).value();
  const int id = frame->PutFinger(inZone).value();
  QTest::qWait(50);
  frame->LiftFinger(id);
  ASSERT_TRUE(WaitUntil([&] { return page.Page().SelectedZone() == 3; }));

  std::string error;
  ASSERT_TRUE(rig.control.SwitchProfile("4401", &error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return page.Page().SelectedZone() == kNoZone; }));
  EXPECT_FALSE(page.Page().Preview().fired);
  // The new frame has no zones: the page shows the defaults, read from it.
  ASSERT_TRUE(WaitUntil([&] { return page.Page().State().left == 17; }));
}

// Unplugged while the placing view is open, the view says so and takes no touch; plugged in
// again, the frame is put back into the placing mode and the view takes touches from the first
// end.
TEST(HotkeysOnTheVirtualFrame, ThePlacingViewWaitsForAnUnpluggedFrame) {
  MainWindowRig rig;
  QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
  Page& page = *rig.window->Hotkeys();
  Type(page, Page::kLeftCount, QStringLiteral("3"));
  Type(page, Page::kRightCount, QStringLiteral("3"));
  QTest::mouseClick(page.Control(Page::kLocate), Qt::LeftButton);
  CHotKeyCalDlg& view = *page.CalibrationView();
  ASSERT_TRUE(view.isVisible());
  const ZoneCalibrationPicture picture =
      DrawZoneCalibration(view.Calibration().View(), view.width());
  ASSERT_TRUE(TapAt(*rig.control.Frame(), picture.dots[0].cx, picture.dots[0].cy));
  ASSERT_TRUE(
      WaitUntil([&] { return view.Calibration().View().state == ZoneCalState::kWaitLeftBottom; }));

  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !view.Calibration().View().notice.empty(); }));
  EXPECT_EQ(view.Calibration().View().state, ZoneCalState::kIdle);
  EXPECT_TRUE(view.isVisible());
  const QImage gone = view.Render();

  rig.control.Replug();
  ASSERT_TRUE(
      WaitUntil([&] { return view.Calibration().View().state == ZoneCalState::kWaitLeftTop; }));
  EXPECT_NE(view.Render(), gone) << "the notice changes";
  ASSERT_TRUE(TapAt(*rig.control.Frame(), picture.dots[0].cx, picture.dots[0].cy));
  ASSERT_TRUE(WaitUntil([&] {
    return view.Calibration().View().state == ZoneCalState::kWaitLeftBottom;
  })) << "the frame reports positions again";
  QTest::mouseClick(view.Button(CHotKeyCalDlg::kExit), Qt::LeftButton);
  EXPECT_FALSE(view.isVisible());
}

}  // namespace
}  // namespace ostrel::ui
