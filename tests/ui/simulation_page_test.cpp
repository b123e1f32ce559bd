// The simulation page on the virtual frame: reached from the advanced page behind the factory
// chord, it records the frame's raw scan output and draws it, takes the keys and the wheel,
// lives through an unplugged frame and the main window's hotkeys, and draws what it should.
#include "simulation/simulation_page.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "main_window_rig.h"
#include "support/image_files.h"
#include "ui/config/CAdvancecdDlg.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/simulation/CSimulationDlg.h"
#include "ui/simulation/simulation_painter.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::MainWindowRig;
using ostrel::testing::WaitUntil;

// Replaces the page's file dialog and message box for one test; the file dialog hook records the
// start path it was offered and answers with `path`, and the message box hook collects each text
// instead of showing it.
struct Prompts {
  QString path;
  std::vector<QString> boxes;
  std::vector<QString> proposed;

  // Both hooks capture `this`, so they must not be called after this object is gone; the
  // destructor clears them.
  Prompts() {
    CSimulationDlg::SetFileDialogHookForTests([this](bool, const QString& start) {
      proposed.push_back(start);
      return path;
    });
    CSimulationDlg::SetMessageBoxHookForTests(
        [this](const QString& text) { boxes.push_back(text); });
  }
  // Clears both hooks and `runSimulation`, so the next test starts with the real dialogs and no
  // leftover lambda pointing into this one's locals.
  ~Prompts() {
    CSimulationDlg::SetFileDialogHookForTests({});
    CSimulationDlg::SetMessageBoxHookForTests({});
    CAdvancecdDlg::runSimulation = nullptr;
  }
};

// Counts the 64-byte records in the file whose first byte is 0xCC; a trailing partial record is
// ignored, e.g. a 200-byte file has records at 0, 64 and 128 only.
int FrameEnds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  int n = 0;
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
    if (static_cast<unsigned char>(bytes[at]) == 0xCC) ++n;
  }
  return n;
}

// Sends a vertical wheel step at the widget's centre with no pixel delta; `sendEvent` delivers it
// at once, so the view can be read on the next line.
void Wheel(QWidget* w, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

// Null if the control with that id is no push button.
QPushButton* Button(CSimulationDlg& s, int id) {
  return qobject_cast<QPushButton*>(s.Control(id));
}

// The simulation button stays hidden on page 4 until the factory chord is typed; a sub-page is
// opened first so the test can check it is hidden while the simulation runs and shown again
// afterwards.
TEST(SimulationPage, ReachedBehindTheFactoryChordItRecordsAndDrawsTheFrame) {
  MainWindowRig rig("large");
  testing::TempDir dir;
  Prompts prompts;
  prompts.path = QString::fromStdString(dir.File("run.dat"));
  CAdvancecdDlg& advanced = *rig.window->Advanced();
  rig.window->ShowPage(4);
  CMybutton* open = advanced.Button(CAdvancecdDlg::kSimulationButton);
  EXPECT_TRUE(open->isHidden());
  QTest::keySequence(rig.window.get(), CAdvancecdDlg::kFactoryChord);
  ASSERT_TRUE(open->isVisible());
  advanced.ShowSubPage(CAdvancecdDlg::kTouchSettingsPage);

  bool ran = false;
  // Runs inside the click on `open`, while the advanced page waits on the open simulation; every
  // check on the running page happens here, and Escape at the end closes it so the click can
  // return.
  CAdvancecdDlg::runSimulation = [&](CSimulationDlg& s) {
    ran = true;
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    EXPECT_EQ(s.geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_EQ(advanced.SubPage(), -1) << "no sub-page while the simulation is open";
    EXPECT_EQ(open->ForcedState(), CMybutton::kPressed);
    EXPECT_FALSE(Button(s, kSimForward)->isEnabled());

    // A finger on the virtual frame gives the scan something to record before Start is pressed.
    rig.control.Frame()->PutFinger({600.0, 400.0}, 12.0);
    QTest::mouseClick(Button(s, kSimStart), Qt::LeftButton);
    // On failure, the first message box text tells why the run did not start.
    ASSERT_TRUE(s.Page().Running())
        << (prompts.boxes.empty() ? "" : prompts.boxes[0].toStdString());
    EXPECT_FALSE(Button(s, kSimStart)->isEnabled());
    // The dialog proposes a file named data.dat, but the hook answers with the temporary path, so
    // the recording goes there.
    EXPECT_TRUE(prompts.proposed.at(0).endsWith("data.dat"));
    // Waits until the pipeline has seen more than three frame ends and more than one frame was
    // drawn, so the picture and the file both have content.
    ASSERT_TRUE(
        WaitUntil([&] { return s.Page().Pipeline().FrameEndsSeen() > 3 && s.FramesShown() > 1; }));

    // The frame's outline in the model's blue, where the view puts it.
    const SimulationView view = s.Page().View();
    EXPECT_EQ(s.Frame().pixelColor(view.X(0), view.Y(500)), QColor(25, 134, 199));

    // Each arrow key moves the origin by 100 in that direction, as the two checks below show.
    QTest::keyClick(&s, Qt::Key_Right);
    QTest::keyClick(&s, Qt::Key_Down);
    EXPECT_EQ(s.Page().View().originX, view.originX + 100);
    EXPECT_EQ(s.Page().View().originY, view.originY + 100);
    // Ctrl with one wheel step of 120 doubles the scale; the same wheel without Ctrl must leave it
    // as it is.
    Wheel(&s, 120, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(s.Page().View().scale, view.scale * 2);
    Wheel(&s, -120, Qt::NoModifier);
    EXPECT_FLOAT_EQ(s.Page().View().scale, view.scale * 2) << "the wheel zooms with Ctrl only";

    // Pausing relabels the button and enables stepping back through what was recorded.
    QTest::mouseClick(Button(s, kSimPause), Qt::LeftButton);
    EXPECT_EQ(Button(s, kSimPause)->text(), QString("继续"));
    EXPECT_TRUE(Button(s, kSimBack)->isEnabled());

    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(s.isVisible());
  };
  QTest::mouseClick(open, Qt::LeftButton);
  ASSERT_TRUE(ran);
  EXPECT_EQ(advanced.SubPage(), CAdvancecdDlg::kTouchSettingsPage) << "the sub-page comes back";
  // The recording stays on disk after the page is closed, with more than three frame ends.
  EXPECT_GT(FrameEnds(prompts.path.toStdString()), 3);
  EXPECT_TRUE(prompts.boxes.empty());
}

// The frame is unplugged while a run is going; the page must stay open, keep drawing and keep the
// file.
TEST(SimulationPage, AFrameUnpluggedDuringARunAndTheHotkeys) {
  MainWindowRig rig("large");
  testing::TempDir dir;
  Prompts prompts;
  prompts.path = QString::fromStdString(dir.File("run.dat"));
  rig.window->ShowPage(4);
  CSimulationDlg s(*rig.device, rig.window.get());
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  QTest::mouseClick(Button(s, kSimStart), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return s.Page().Pipeline().FrameEndsSeen() > 2; }));

  // Alt+Q would show the home page; while the full-screen page is open it must not come up, and it
  // does once the page has closed.
  rig.control.Unplug();
  // A hotkey that would show another page behind the full-screen page waits for it to close.
  QTest::keyClick(&s, Qt::Key_Q, Qt::AltModifier);
  EXPECT_FALSE(rig.window->Home()->isVisible());
  EXPECT_TRUE(s.isVisible());
  const int shown = s.FramesShown();
  // A key press after the unplug still produces a new frame from what was recorded.
  QTest::keyClick(&s, Qt::Key_Left);
  ASSERT_TRUE(WaitUntil([&] { return s.FramesShown() > shown; })) << "still drawing";

  QTest::mouseClick(Button(s, kSimExit), Qt::LeftButton);
  EXPECT_FALSE(s.isVisible());
  EXPECT_GT(FrameEnds(prompts.path.toStdString()), 2) << "the recording is kept";
  QTest::keyClick(rig.window.get(), Qt::Key_Q, Qt::AltModifier);
  EXPECT_TRUE(WaitUntil([&] { return rig.window->Home()->isVisible(); }));
}

// Profile "4401" gives no raw scan data: Start shows one box, stays enabled, and creates no file.
TEST(SimulationPage, AFrameWithoutRawScanDataIsRefusedWithItsBox) {
  MainWindowRig rig("4401");
  testing::TempDir dir;
  Prompts prompts;
  prompts.path = QString::fromStdString(dir.File("run.dat"));
  CSimulationDlg s(*rig.device, rig.window.get());
  s.show();
  QTest::mouseClick(Button(s, kSimStart), Qt::LeftButton);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_TRUE(prompts.boxes[0].startsWith("打开设备失败！\n")) << prompts.boxes[0].toStdString();
  EXPECT_TRUE(Button(s, kSimStart)->isEnabled());
  EXPECT_FALSE(std::filesystem::exists(prompts.path.toStdString()));
  // Closes the page directly, as no run was started.
  s.OnExit();
}

// A small frame drawn at 10 pixels a millimetre: lit beams in blue, a blocked one left out,
// the frame's point in red; in PIT no model at all.
TEST(SimulationPainter, LitBeamsBlockedGapsAndReportedPoints) {
  // Two axes of eight lamps; the beam of a lamp whose level is below the threshold (30 < 60) is
  // left out, the others (70) are drawn.
  BeamModel model;
  std::string error;
  ASSERT_TRUE(BeamModel::Build(MakeScanAxis(8, 0, 0, 10, 10, {0}),
                               MakeScanAxis(8, 0, 0, 10, 10, {0}), model, &error))
      << error;
  SimulationPicture picture;
  picture.levels.fill(70);
  const int blocked = 2;  // the vertical beam of X lamp 2
  picture.levels[blocked] = 30;
  // Half the raw coordinate range, turned into millimetres by `ReportedPointMm` for the expected
  // pixel.
  picture.points[0] = {32767 / 2, 32767 / 2};
  SimulationScene scene;
  scene.picture = &picture;
  scene.model = &model;
  scene.view.scale = 10.0f;
  scene.signalThreshold = 60;
  QImage image(1200, 1000, QImage::Format_RGB32);
  PaintSimulation(image, scene);
  const QColor blue(25, 134, 199);
  const auto lampX = [&](int lamp) { return scene.view.X(model.LampPosition(kScanX, lamp)); };
  const int midY = scene.view.Y(20.0f);
  EXPECT_EQ(image.pixelColor(lampX(1), midY), blue);
  EXPECT_EQ(image.pixelColor(lampX(blocked), midY), QColor(241, 248, 252)) << "a gap";
  const OutlinePoint centre = ReportedPointMm(model, picture.points[0]);
  EXPECT_EQ(image.pixelColor(scene.view.X(centre.x), scene.view.Y(centre.y)), QColor(240, 64, 30));

  // With the model off, the beams are gone and only the reported point is painted.
  scene.drawModel = false;
  PaintSimulation(image, scene);
  EXPECT_EQ(image.pixelColor(lampX(1), midY), QColor(241, 248, 252));
  EXPECT_EQ(image.pixelColor(scene.view.X(centre.x), scene.view.Y(centre.y)), QColor(240, 64, 30));
}

}  // namespace
}  // namespace ostrel::ui
