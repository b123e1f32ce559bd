// Every text of the simulation page fits: its controls in both states of "暂停", and the
// painted frame counter and notice with their longest values, on a large and a small screen.
#include <gtest/gtest.h>

#include <QTest>

#include "simulation/touch_extraction.h"
#include "support/image_files.h"
#include "text_fit.h"
#include "ui/simulation/CSimulationDlg.h"
#include "ui/simulation/simulation_painter.h"
#include "wait.h"

namespace ostrel {
namespace {

using namespace testing::text_fit;

// The file dialog hook answers with data.dat in the temporary folder, so any file the page asks
// for lands there; it is set before the page exists and cleared only after the block below has
// destroyed the page.
TEST_P(TextFit, SimulationPageAndItsPicture) {
  FitRig rig("large");
  testing::TempDir dir;
  ui::CSimulationDlg::SetFileDialogHookForTests(
      [&](bool, const QString&) { return QString::fromStdString(dir.File("data.dat")); });
  {
    ui::CSimulationDlg page(*rig.device, rig.window.get());
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    CheckControls(&page, "simulation page", rig.problems);
    page.OnStart();
    ASSERT_TRUE(page.Page().Running());
    // Pause is clicked only once a frame has been shown, so the second check sees the running page
    // switched to its paused state.
    ASSERT_TRUE(testing::WaitUntil([&] { return page.FramesShown() > 0; }));
    QTest::mouseClick(page.Control(kSimPause), Qt::LeftButton);
    CheckControls(&page, "simulation page, paused", rig.problems);

    SimulationPicture picture;
    // 2147483647, the largest signed 32-bit value, gives the counter its longest decimal text, ten
    // digits.
    picture.frameCounter = 2147483647;
    picture.frameNumber = 255;
    const BeamModel& model = page.Page().Pipeline().Model();
    // Only the picture of the page's own size is checked against the page; the 1024 x 768 picture
    // is passed no page.
    for (const QSize screen : {page.size(), QSize(1024, 768)}) {
      ui::SimulationScene scene;
      scene.picture = &picture;
      scene.model = &model;
      scene.view = SimulationView::ForRun(screen.width(), model);
      scene.signalThreshold = 60;
      for (const char* notice :
           {UnbuiltTouchExtraction::kNotice,
            "cannot open /home/technician/recordings/2026-12-15/line-4/frame-0815/data.dat: No "
            "such file or directory"}) {
        scene.notice = QString::fromUtf8(notice);
        QImage image(screen, QImage::Format_RGB32);
        TextWatch watch;
        ui::PaintSimulation(image, scene);
        CheckPainted(watch.Texts(), screen == page.size() ? &page : nullptr,
                     "simulation picture " + std::to_string(screen.width()), rig.problems);
      }
    }
    // The run is left before the page goes out of scope at the end of the block.
    page.OnExit();
  }
  ui::CSimulationDlg::SetFileDialogHookForTests({});
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

}  // namespace
}  // namespace ostrel
