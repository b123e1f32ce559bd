// The desktop program as a process: a second copy ends silently, and --screenshot writes the
// window it names once the frame is detected.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/image_files.h"
#include "tool_process.h"

namespace ostrel {
namespace {

using clitest::ChildResult;
using testing::RunTool;
namespace fs = std::filesystem;

// Each named window is written as a PNG of its expected size; an unknown name exits with code 2,
// lists the valid names on stderr and writes no file.
TEST(DesktopProcess, ScreenshotsOfTheNamedWindows) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    QSize size;
  };
  for (const Case& c : {Case{"main", {1006, 713}}, Case{"home", {1002, 584}},
                        Case{"about", {380, 190}}, Case{"settings", {1006, 713}}}) {
    const std::string out = dir.File(std::string(c.name) + ".png");
    const ChildResult r = RunTool(dir.Path(), {"--frame", "virtual", "--screenshot", c.name, out});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    QImage image(QString::fromStdString(out));
    EXPECT_EQ(image.size(), c.size) << c.name;
  }
  const ChildResult bad = RunTool(dir.Path(), {"--screenshot", "nosuch", dir.File("x.png")});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("main, home, about"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir.File("x.png")));
}

// While another holder has the lock, the program exits with code 0, prints nothing and makes no
// window; once the lock is released, the same command writes the screenshot.
TEST(DesktopProcess, ASecondCopyEndsSilentlyWithoutAWindow) {
  testing::TempDir dir;
  fs::create_directories(dir.File("ostrel"));
  // Gives the directory owner-only permissions, replacing any others.
  fs::permissions(dir.File("ostrel"), fs::perms::owner_all, fs::perm_options::replace);
  // The first copy holds the lock under the directory the child is started in; the test relies on
  // the child using this same path.
  SingleInstance first(dir.File("ostrel/") + kSingleInstanceLockName);
  ASSERT_TRUE(first.Acquire());

  const std::string out = dir.File("second.png");
  const ChildResult r = RunTool(dir.Path(), {"--frame", "virtual", "--screenshot", "main", out});
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(out)) << "the second copy made a window";

  first.Release();
  const ChildResult alone =
      RunTool(dir.Path(), {"--frame", "virtual", "--screenshot", "main", out});
  EXPECT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
}  // namespace ostrel
