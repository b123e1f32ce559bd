// The virtual frame's tool window drives the frame, and the main window hears it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "main_window_rig.h"
#include "ui/shell/CHomeDlg.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "wait.h"

namespace ostrel {
namespace {

using testing::MainWindowRig;
using testing::WaitUntil;

void Press(ui::VirtualFrameWindow& tool, const char* name) {
  auto* button = tool.findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}

// Beside the main window where the screen has room, else against the screen's right edge over
// the main window; always whole on the screen, down to 1024 x 768.
TEST(VirtualFrameWindow, OpensWholeOnEveryScreen) {
  const QRect main(0, 0, 1006, 713);
  const QSize tool(645, 496);
  struct Case {
    QRect screen;
    QPoint at;
  };
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), QPoint(1014, 0)}, {QRect(0, 0, 1680, 1050), QPoint(1014, 0)},
      {QRect(0, 0, 1366, 768), QPoint(721, 0)},   {QRect(0, 0, 1024, 768), QPoint(379, 0)},
      {QRect(0, 24, 1366, 744), QPoint(721, 24)},  // a panel along the top
      {QRect(0, 0, 600, 400), QPoint(0, 0)},       // larger than the screen: its top-left shows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::PlaceBeside(main, tool, c.screen), c.at)
        << c.screen.width() << "x" << c.screen.height();
  }
  // A main window moved down keeps the tool beside it, as long as the tool fits below.
  EXPECT_EQ(ui::PlaceBeside(main.translated(0, 100), tool, QRect(0, 0, 1920, 1080)),
            QPoint(1014, 100));
  EXPECT_EQ(ui::PlaceBeside(main.translated(0, 700), tool, QRect(0, 0, 1920, 1080)),
            QPoint(1014, 584));
}

TEST(VirtualFrameWindow, ButtonsUnplugReplugAndSwapTheFrame) {
  MainWindowRig rig;
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  EXPECT_EQ(tool.StatusText(), QStringLiteral("Profile 4401: application on the bus"));

  Press(tool, "unplug");
  EXPECT_EQ(tool.StatusText(), QStringLiteral("Profile 4401: unplugged"));
  ASSERT_TRUE(WaitUntil([&] { return !rig.window->Model().Connected(); }));

  Press(tool, "replug");
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Model().Connected(); }));

  auto* profiles = tool.findChild<QComboBox*>(QStringLiteral("profiles"));
  ASSERT_NE(profiles, nullptr);
  profiles->setCurrentText(QStringLiteral("bootloader"));
  Press(tool, "use-profile");
  EXPECT_EQ(tool.StatusText(), QStringLiteral("Profile bootloader: boot loader on the bus"));
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Home()->Page().TimerRunning(); }));
  EXPECT_FALSE(rig.window->Model().Connected());
}

// For trying the automatic update by hand: each press puts a new board, in its loader, on the
// bus, and the main window hears the old one go and the new one come.
TEST(VirtualFrameWindow, NextBoardButtonPutsAFreshBoardInItsLoader) {
  MainWindowRig rig;
  ui::VirtualFrameWindow tool(rig.control);
  tool.show();
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Model().Connected(); }));

  Press(tool, "next-board");
  auto frame = rig.control.Frame();
  EXPECT_EQ(frame->BoardNumber(), 2u);
  EXPECT_EQ(frame->Mode(), vf::FrameMode::kBootLoader);
  EXPECT_EQ(tool.StatusText(), QStringLiteral("Profile 4401 (board 2): boot loader on the bus"));
  ASSERT_TRUE(WaitUntil([&] { return rig.window->Home()->Page().TimerRunning(); }));
  EXPECT_FALSE(rig.window->Model().Connected());

  Press(tool, "next-board");
  EXPECT_EQ(frame->BoardNumber(), 3u);
  EXPECT_EQ(tool.StatusText(), QStringLiteral("Profile 4401 (board 3): boot loader on the bus"));
}

TEST(VirtualFrameWindow, LampAndFaultControlsChangeTheFrame) {
  MainWindowRig rig;
  ui::VirtualFrameWindow tool(rig.control);
  auto frame = rig.control.Frame();
  ASSERT_EQ(frame->Verdict().code, 0);

  EXPECT_TRUE(tool.KillLamps(0, 1, 68, 72));
  EXPECT_EQ(frame->Verdict(), (vf::FrameVerdict{1, 0, 1, 68, 72}));
  EXPECT_FALSE(tool.KillLamps(0, 1, 5000, 5001)) << "a range off the axis is refused";
  EXPECT_TRUE(tool.StatusText().contains(QStringLiteral("lastLamp")))
      << "and the window says why: " << tool.StatusText().toStdString();
  tool.RestoreLamps();
  EXPECT_EQ(frame->Verdict().code, 0);

  tool.SetFault(2);
  EXPECT_EQ(frame->Verdict().code, 6);
  tool.SetFault(5);
  EXPECT_EQ(frame->Verdict().code, 3);
  EXPECT_EQ(frame->Verdict().axis, 1);
  tool.SetFault(0);
  EXPECT_EQ(frame->Verdict().code, 0);

  tool.SetPenSlot(2, true);
  EXPECT_EQ(frame->PenBox()[2], 1);
  tool.SetPenSlot(2, false);
  EXPECT_EQ(frame->PenBox()[2], 0);
}

}  // namespace
}  // namespace ostrel
