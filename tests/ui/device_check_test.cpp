// The full-screen device check as a technician meets it: opened by F11 with an idle picture,
// left and opened again without the last session's picture, a frame that stops answering, and
// a frame that is unplugged.
#include <gtest/gtest.h>

#include <QTest>

#include "diagnostics/signal_scan.h"
#include "main_window_rig.h"
#include "ui/diagnostics/CDeviceChcekDlg.h"
#include "ui/resources/pictures.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "virtualframe/fault_plan.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;
using ui::CDeviceChcekDlg;

// Reference colours read from the frame: kInk for text, kGood for edge bars, kBad for the failure
// detail, kPass for the verdict mark.
const QColor kInk(33, 33, 33);
const QColor kGood(25, 134, 199);
const QColor kBad(240, 64, 30);
const QColor kPass(11, 100, 18);

// Counts the pixels of area whose red, green and blue each differ from colour by at most
// tolerance; with tolerance 40, (60, 50, 40) counts as kInk since 27, 17 and 7 are all within 40.
int Count(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 0) {
  int n = 0;
  // Clipping to the image keeps pixelColor in range, and a null image has an empty rectangle, so
  // its count is 0.
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance &&
           std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  }
  return n;
}

struct CheckRig : MainWindowRig {
  CDeviceChcekDlg& check;
  CheckRig() : check(*window->DeviceCheck()) {}
  // CDeviceChcekDlg::Running() is reached through the class rather than an instance and tests
  // compare it with 0 and 1, so the destructor resets diagnostics state before the next test.
  ~CheckRig() { ResetDiagnosticsState(); }

  // F11 goes to the main window, which opens the check; Escape, by contrast, is sent to the dialog
  // itself.
  void F11() { QTest::keyClick(window.get(), Qt::Key_F11); }
  void Press(int id) { QTest::mouseClick(check.Button(id), Qt::LeftButton); }
  const QImage& Frame() const { return check.Frame(); }
  ScanGeometry Geometry() const { return check.Scan().Geometry(); }
  // The area outside the lamps' rectangle where the edge bars grow.
  QRect TopEdge() const {
    const ScanGeometry g = Geometry();
    // Spans the width between the side margins and stops two rows above marginY; with marginX 100
    // and marginY 60 this is QRect(100, 0, 1720, 58) on a 1920-wide frame.
    return QRect(g.marginX, 0, 1920 - 2 * g.marginX, g.marginY - 2);
  }
  // The verdict mark, and just below it from marginY + 400 the failure detail, both start 130
  // pixels right of the centre line x = 960.
  QRect MarkArea() const { return QRect(960 + 130, Geometry().marginY + 290, 400, 110); }
  QRect DetailArea() const { return QRect(960 + 130, Geometry().marginY + 400, 700, 45); }
};

TEST(DeviceCheckView, F11OpensItOnAnIdlePictureWithItsButtonsTipsAndExitHint) {
  CheckRig rig;
  rig.F11();
  ASSERT_TRUE(rig.check.isVisible());
  const QImage& frame = rig.Frame();
  ASSERT_FALSE(frame.isNull()) << "drawn at once, before any start";
  const ScanGeometry g = rig.Geometry();
  ASSERT_GT(g.cellWidth, 0);
  // The face of "画图" under its button, the tips and the exit hint in ink, no edge bars.
  const QPoint draw = rig.check.Button(CDeviceChcekDlg::kDraw)->pos();
  EXPECT_EQ(draw, QPoint(g.marginX + 150, g.marginY + 50));
  // Only slice 0, at the strip's top-left, is compared with what lies under the button.
  const QSize face = ui::StripSliceSize(535);
  EXPECT_EQ(frame.copy(QRect(draw, face)),
            ui::Picture(535).copy(QRect(QPoint(0, 0), face)).convertToFormat(frame.format()));
  EXPECT_GT(Count(frame, QRect(960 + 70, g.marginY + 120, 500, 150), kInk, 40), 300) << "tips";
  EXPECT_GT(Count(frame, QRect(760, 1080 - g.marginX - 100, 400, 20), kInk, 40), 100)
      << "exit hint";
  EXPECT_EQ(Count(frame, rig.TopEdge(), kGood), 0);
  // "开始" is drawn as it can be pressed, and "停止" can be seen where it lies.
  for (const auto& [control, picture] :
       {std::pair{CDeviceChcekDlg::kStart, 515}, std::pair{CDeviceChcekDlg::kStop, 516}}) {
    const QPoint at = rig.check.Button(control)->pos();
    const QSize size = ui::StripSliceSize(picture);
    EXPECT_EQ(frame.copy(QRect(at, size)),
              ui::Picture(picture).copy(QRect(QPoint(0, 0), size)).convertToFormat(frame.format()))
        << picture;
  }
}

TEST(DeviceCheckView, LeavingDropsTheSessionsPicture) {
  CheckRig rig;
  rig.F11();
  rig.Press(CDeviceChcekDlg::kDetect);
  rig.Press(CDeviceChcekDlg::kStart);
  // The wait ends once more than 1000 bar pixels and more than 300 PASS pixels show after kDetect
  // and kStart.
  ASSERT_TRUE(WaitUntil([&] {
    return Count(rig.Frame(), rig.TopEdge(), kGood) > 1000 &&
           Count(rig.Frame(), rig.MarkArea(), kPass, 8) > 300;
  }));
  QTest::keyClick(&rig.check, Qt::Key_Escape);
  ASSERT_FALSE(rig.check.isVisible());
  EXPECT_TRUE(rig.Frame().isNull()) << "the last frame goes with the window";

  // Reopening draws a fresh idle frame, so a count of 0 shows nothing of the last run was kept.
  rig.F11();
  EXPECT_EQ(Count(rig.Frame(), rig.TopEdge(), kGood), 0) << "no bars of the last session";
  EXPECT_EQ(Count(rig.Frame(), rig.MarkArea(), kPass, 8), 0) << "no verdict of the last session";
}

TEST(DeviceCheckView, ACheckWhoseEveryCycleFailsSaysSo) {
  CheckRig rig;
  rig.F11();
  rig.Press(CDeviceChcekDlg::kDetect);
  rig.Press(CDeviceChcekDlg::kStart);
  ASSERT_TRUE(WaitUntil([&] { return Count(rig.Frame(), rig.MarkArea(), kPass, 8) > 300; }));

  // With dropProbability 1.0 every request to the frame is dropped, so each cycle fails while the
  // worker keeps running.
  vf::FaultPlan lost;
  lost.dropProbability = 1.0;
  rig.control.Frame()->SetFaultPlan(lost);
  ASSERT_TRUE(WaitUntil(
      [&] {
        const QImage& f = rig.Frame();
        return Count(f, rig.TopEdge(), kGood) == 0 && Count(f, rig.MarkArea(), kPass, 8) == 0 &&
               Count(f, rig.DetailArea(), kBad, 8) > 100;
      },
      20000))
      << "no bars, no PASS, and the failure said";
  EXPECT_EQ(CDeviceChcekDlg::Running().load(), 1) << "it keeps trying";

  // An empty FaultPlan stops the dropping; the bars return and the red detail goes.
  rig.control.Frame()->SetFaultPlan({});
  EXPECT_TRUE(WaitUntil(
      [&] {
        return Count(rig.Frame(), rig.TopEdge(), kGood) > 1000 &&
               Count(rig.Frame(), rig.DetailArea(), kBad, 8) == 0;
      },
      20000))
      << "the frame answers again";
}

TEST(DeviceCheckView, UnpluggingTheFrameStopsAndHidesIt) {
  CheckRig rig;
  rig.F11();
  rig.Press(CDeviceChcekDlg::kStart);
  ASSERT_EQ(CDeviceChcekDlg::Running().load(), 1);
  // Unplugging stops the worker as well as hiding the dialog, and leaves kStart enabled for a next
  // session.
  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.check.isVisible(); }));
  EXPECT_EQ(CDeviceChcekDlg::Running().load(), 0) << "its worker no longer polls the frame";
  EXPECT_EQ(rig.check.Scan().running.load(), 0);
  EXPECT_TRUE(rig.check.Button(CDeviceChcekDlg::kStart)->isEnabled());
}

}  // namespace
}  // namespace ostrel
