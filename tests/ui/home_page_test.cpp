// The home page in the main window on the virtual frame: detection, unplug and re-plug, the
// boot loader's download request, and where the table is drawn.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QTest>

#include "main_window_rig.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;

// True when some pixel of row `y` between x0 and x1 is not the page background.
bool Inked(const QImage& image, int y, int x0, int x1) {
  // Returns at the first pixel that differs from the background. x1 is exclusive.
  for (int x = x0; x < x1; ++x) {
    if (image.pixelColor(x, y) != ui::kPageBackground) return true;
  }
  return false;
}

TEST(HomePageWindow, DetectionFillsTheTableFromTheFrame) {
  struct Case {
    const char* profile;
    bool hardwareCheck;
    int closingLine;
  };
  // The second profile's table closes 30 pixels higher, one row step less. It also has no hardware
  // check button.
  const Case cases[] = {{"4401", true, 523}, {"4204", false, 493}};
  for (const Case& c : cases) {
    MainWindowRig rig(c.profile);
    ui::CHomeDlg* home = rig.window->Home();
    ASSERT_TRUE(home->Page().Connected()) << c.profile;
    EXPECT_TRUE(rig.window->Model().Connected());
    EXPECT_EQ(home->HardwareCheckButton()->isVisible(), c.hardwareCheck) << c.profile;
    EXPECT_EQ(home->Page().Info().modelText, rig.control.Frame()->Running().model) << c.profile;

    const QImage page = home->RenderPage();
    // Each separator is one pixel tall: separator colour at y, background at y + 1.
    for (int line : {223, 253, 283, 313, 343, 373, 403, 433, 463, c.closingLine}) {
      EXPECT_EQ(page.pixelColor(320, line), ui::kSeparatorColour) << c.profile << " y " << line;
      EXPECT_EQ(page.pixelColor(320, line + 1), ui::kPageBackground) << c.profile << " y " << line;
    }
    // Checks one pixel outside each end show the separators span x 310 to 730.
    EXPECT_EQ(page.pixelColor(309, 253), ui::kPageBackground) << "lines start at x 310";
    EXPECT_EQ(page.pixelColor(731, 253), ui::kPageBackground) << "lines end at x 730";
    EXPECT_TRUE(Inked(page, 270, 370, 500)) << "label of the Model row";
    EXPECT_TRUE(Inked(page, 270, 515, 700)) << "value of the Model row";
    // Fifteen rows under the closing line, the whole table width is blank.
    EXPECT_FALSE(Inked(page, c.closingLine + 15, 310, 730)) << "nothing below the table";
  }
}

TEST(HomePageWindow, UnplugAndReplugFollowTheFrame) {
  MainWindowRig rig;
  ui::CHomeDlg* home = rig.window->Home();
  ASSERT_TRUE(home->Page().Connected());

  // Unplugging is followed until the model reports the frame gone. The page, the button and the
  // link then all follow it.
  rig.control.Unplug();
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().Connected(); }));
  EXPECT_FALSE(home->Page().Connected());
  EXPECT_FALSE(home->HardwareCheckButton()->isVisible());
  EXPECT_FALSE(rig.link->IsOpen());
  const QImage empty = home->RenderPage();
  EXPECT_FALSE(Inked(empty, 253, 310, 370)) << "no table when not connected";

  rig.control.Replug();
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Model().Connected(); }));
  EXPECT_TRUE(home->HardwareCheckButton()->isVisible());
  EXPECT_EQ(home->RenderPage().pixelColor(320, 253), ui::kSeparatorColour);
}

TEST(HomePageWindow, ProfileSwitchIsARemovalAndAnArrival) {
  MainWindowRig rig("4401");
  ASSERT_TRUE(rig.window->Home()->HardwareCheckButton()->isVisible());
  std::string error;
  // The switch must look like a removal followed by an arrival. The wait ends when the page
  // reports version 4099.
  ASSERT_TRUE(rig.control.SwitchProfile("4099", &error)) << error;
  ASSERT_TRUE(WaitUntil([&] { return VersionNumber(rig.window->Home()->Page().Info()) == 4099; }));
  EXPECT_TRUE(rig.window->Model().Connected());
  EXPECT_FALSE(rig.window->Home()->HardwareCheckButton()->isVisible());
}

TEST(HomePageWindow, BootLoaderShowsTheDownloadRequestAfterFiveTicks) {
  MainWindowRig rig("bootloader");
  ui::CHomeDlg* home = rig.window->Home();
  EXPECT_FALSE(home->Page().Connected());
  // The loader answers, so the tick timer runs, but the download request flag is not set yet.
  ASSERT_TRUE(home->Page().TimerRunning()) << "the loader answered";
  EXPECT_FALSE(home->Page().BootLoaderFlag());

  // A detection within the five ticks clears nothing that is not set yet, and the count goes on.
  ASSERT_TRUE(WaitUntil([&] { return home->Page().TickCount() >= 1; }));
  QTest::mouseClick(home->RedetectButton(), Qt::LeftButton);
  EXPECT_FALSE(home->Page().BootLoaderFlag());

  // Once the flag is set the timer has stopped, and the table is drawn with rows from y 243 at the
  // same 30-pixel step.
  ASSERT_TRUE(WaitUntil([&] { return home->Page().BootLoaderFlag(); }));
  EXPECT_FALSE(home->Page().TimerRunning());
  QImage page = home->RenderPage();
  for (int line : {243, 273, 303, 333, 363, 393}) {
    EXPECT_EQ(page.pixelColor(320, line), ui::kSeparatorColour) << "y " << line;
  }
  bool warning = false;
  // The search looks for a red-dominant pixel in the request's area, x 370..699, y 372..389.
  for (int x = 370; x < 700 && !warning; ++x) {
    for (int y = 372; y < 390 && !warning; ++y) {
      const QColor c = page.pixelColor(x, y);
      warning = c.red() > 200 && c.green() < 140 && c.blue() < 120;
    }
  }
  EXPECT_TRUE(warning) << "the download request is drawn in the warning colour";

  // A new detection clears the request at once.
  QTest::mouseClick(home->RedetectButton(), Qt::LeftButton);
  EXPECT_FALSE(home->Page().BootLoaderFlag());
  EXPECT_FALSE(Inked(home->RenderPage(), 380, 370, 700));
}

TEST(HomePageWindow, RestartIntoTheBootLoaderIsNoticedAndTheFrameComesBack) {
  MainWindowRig rig;
  // The restart is seen as a disconnect, then the timer starts for the loader, then the
  // application reconnects.
  ASSERT_TRUE(rig.control.Restart());
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().Connected(); }));
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Home()->Page().TimerRunning(); }));
  // The loader's window ends and the application arrives again.
  EXPECT_TRUE(WaitUntil([&] { return rig.window->Model().Connected(); }));
}

TEST(HomePageWindow, TheSongFaceIsTheCjkSerif) {
  // SongFont(19) must resolve to the substitute family at exactly 19 pixels.
  EXPECT_EQ(QFontInfo(ui::SongFont(19)).family(), QString::fromUtf8(ui::kSongSubstitute));
  EXPECT_EQ(QFontInfo(ui::SongFont(19)).pixelSize(), 19);
}

}  // namespace
}  // namespace ostrel
