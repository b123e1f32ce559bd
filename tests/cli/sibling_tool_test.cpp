// While a sibling tool ("Calibration.exe") runs, ostrel stands aside: its requests fail at
// once and it does not touch the frame; once the sibling ends it carries on by itself.
//
// The watcher looks once a second, so a short command may finish before its first look. The
// test therefore uses a long one: an update that waits for a frame which appears only after
// the sibling has been seen.
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SiblingToolTest : public CliTest {
 protected:
  SiblingToolTest() { exclusive_ = true; }

  // Reads the child's output for `span` while it runs.
  static void Watch(ChildProcess& child, milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until && child.Running()) child.Pump(milliseconds(50));
  }
};

TEST_F(SiblingToolTest, UpdateStandsAsideWhileCalibrationRuns) {
  const std::string image = MakeImage("4402.bin", {"--release", "0x1809", "--version", "4402"});
  ASSERT_FALSE(image.empty());
  const std::string sibling = Path("Calibration.exe");
  std::error_code ec;
  ASSERT_TRUE(fs::copy_file("/bin/sleep", sibling, ec)) << ec.message();
  fs::permissions(sibling, fs::perms::owner_all, ec);
  ASSERT_FALSE(ec) << ec.message();
  const std::string socket = Path("frame.sock");

  ChildProcess client;
  ASSERT_TRUE(StartOstrel(
      client, {"--frame", "socket:" + socket, "firmware", "update", "--wait", "40", image}));
  ChildProcess calibration;
  std::string error;
  ASSERT_TRUE(calibration.Start({sibling, "30"}, Env(), &error)) << error;

  // Two looks of the watcher, then the frame appears: the client must leave it alone for
  // longer than it needs to reach the frame when no sibling runs (about 1.5 s).
  Watch(client, milliseconds(3000));
  ASSERT_TRUE(client.Running()) << client.Out() << client.Err();
  ChildProcess server;
  ASSERT_FALSE(StartServer(server, "4401").empty());
  Watch(client, milliseconds(3500));
  ASSERT_TRUE(client.Running()) << client.Out() << client.Err();
  EXPECT_EQ(client.Out().find("The device is connected"), std::string::npos) << client.Out();
  ASSERT_TRUE(calibration.Running()) << "the sibling ended early";

  // The sibling ends: within about a second the client finds the frame and updates it.
  calibration.Signal(SIGKILL);
  calibration.Wait(seconds(5));
  const ChildResult r = client.Wait(kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("The firmware update is complete"), std::string::npos) << Show(r);
}

}  // namespace
}  // namespace ostrel::clitest
