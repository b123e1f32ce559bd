// While a sibling tool ("Calibration.exe") runs, ostrel stands aside: its requests fail at
// once and it does not touch the frame; once the sibling ends it carries on by itself.
//
// The sibling runs before ostrel starts, so ostrel sees it before its first request however
// long its start takes; the command is a long one, an update that waits for its frame.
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
  ChildProcess calibration;
  std::string error;
  ASSERT_TRUE(calibration.Start({sibling, "60"}, Env(), &error)) << error;
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());

  // The frame is there all along: the client must leave it alone for longer than it needs to
  // reach it when no sibling runs (about 1.5 s).
  ChildProcess client;
  ASSERT_TRUE(StartOstrel(
      client, {"--frame", "socket:" + socket, "firmware", "update", "--wait", "60", image}));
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
