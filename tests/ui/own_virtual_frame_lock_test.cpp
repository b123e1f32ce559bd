// The desktop tool's own virtual frame is reached by no other process, so it takes no
// cross-process request lock: another process holding the frame's request lock file does not
// keep the tool from its frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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

// The main window as --screenshot renders it; a null image when the tool failed.
QImage MainWindowOn(const std::string& runtimeDir, const std::string& frame,
                    const std::string& out) {
  const ChildResult r = RunTool(runtimeDir, {"--frame", frame, "--screenshot", "main", out});
  EXPECT_FALSE(r.timedOut) << frame;
  EXPECT_EQ(r.exitCode, 0) << frame << ": " << r.err;
  return QImage(QString::fromStdString(out));
}

TEST(DesktopProcess, ItsOwnVirtualFrameIgnoresAnotherProcesssRequestLock) {
  testing::TempDir dir;
  // What a connected frame looks like, and what no frame looks like.
  const QImage connected = MainWindowOn(dir.Path(), "virtual", dir.File("free.png"));
  const QImage none =
      MainWindowOn(dir.Path(), "socket:" + dir.File("nothing.sock"), dir.File("none.png"));
  ASSERT_FALSE(connected.isNull());
  ASSERT_FALSE(none.isNull());
  ASSERT_NE(connected, none);

  // This process holds the request lock as another tool waiting on a silent frame would.
  fs::create_directories(dir.File("ostrel"));
  fs::permissions(dir.File("ostrel"), fs::perms::owner_all, fs::perm_options::replace);
  const int lock =
      ::open(dir.File("ostrel/DEVICESEVICE.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  EXPECT_EQ(MainWindowOn(dir.Path(), "virtual", dir.File("held.png")), connected);
  // A page that reads the frame as it opens finds it as well.
  const ChildResult config = RunTool(
      dir.Path(), {"--frame", "virtual", "--screenshot", "firmware-config", dir.File("cfg.png")});
  EXPECT_EQ(config.exitCode, 0) << config.err;
  EXPECT_EQ(QImage(QString::fromStdString(dir.File("cfg.png"))).size(), QSize(1006, 713));
  ::close(lock);
}

}  // namespace
}  // namespace ostrel
