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

}  // namespace
}  // namespace ostrel
