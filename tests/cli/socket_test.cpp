// One virtual frame served on a Unix socket by one process, used by others: identity, a
// firmware update that the frame boots, and clients that contend for the request lock.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST_F(CliTest, SocketFrameTakesAnUpdateAndBootsIt) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string frame = "socket:" + socket;

  ChildResult r = Ostrel({"--frame", frame, "info"});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(LineStarting(r.out, "Version").find("4401"), std::string::npos) << r.out;

  const std::string image = MakeImage("4402.bin", {"--release", "0x1809", "--version", "4402"});
  ASSERT_FALSE(image.empty());
  r = Ostrel({"--frame", frame, "firmware", "update", image});
  ASSERT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("The firmware update is complete"), std::string::npos) << r.out;

  // The frame re-enumerates after the transfer; then it runs the new firmware.
  std::string version;
  const auto deadline = Clock::now() + seconds(10);
  while (Clock::now() < deadline) {
    r = Ostrel({"--frame", frame, "info"});
    version = LineStarting(r.out, "Version");
    if (r.exitCode == 0 && !version.empty()) break;
    std::this_thread::sleep_for(milliseconds(200));
  }
  EXPECT_NE(version.find("4402"), std::string::npos) << Show(r);

  // The server ends on SIGTERM with status 0 and takes its socket file away.
  ASSERT_TRUE(server.Running()) << server.Err();
  server.Signal(SIGTERM);
  const ChildResult end = server.Wait(seconds(10));
  EXPECT_EQ(end.exitCode, 0) << Show(end);
  EXPECT_FALSE(fs::exists(socket));
}

// Clients sharing one XDG_RUNTIME_DIR share the request lock: every run gets whole replies,
// whatever the others send at the same time.
TEST_F(CliTest, ConcurrentClientsEachGetTheWholeTable) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::vector<std::string> args{"--frame", "socket:" + socket, "info"};

  const ChildResult reference = Ostrel(args);
  ASSERT_EQ(reference.exitCode, 0) << Show(reference);
  ASSERT_NE(reference.out.find("Factory Time"), std::string::npos) << reference.out;

  constexpr int kRounds = 4;
  constexpr int kClients = 3;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<ChildProcess>());
      ASSERT_TRUE(StartOstrel(*clients.back(), args));
    }
    for (int i = 0; i < kClients; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", client " + std::to_string(i));
      const ChildResult r = clients[static_cast<std::size_t>(i)]->Wait(kChildLimit);
      EXPECT_EQ(r.exitCode, 0) << Show(r);
      EXPECT_EQ(r.out, reference.out) << Show(r);
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_TRUE(server.Running()) << server.Err();

  // The lock lives in the clients' runtime directory, which only its owner may enter.
  struct stat st {};
  ASSERT_EQ(::stat((RuntimeDir() + "/ostrel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(RuntimeDir() + "/ostrel/DEVICESEVICE.lock"));
}

TEST_F(CliTest, SocketPathTooLongForAnAddressIsRefused) {
  // sun_path holds 108 bytes with its NUL; a path of 150 characters cannot be bound.
  const std::string dir = Path(std::string(150 - Path("").size() - 11, 'd'));
  ASSERT_TRUE(fs::create_directory(dir));
  const std::string socket = dir + "/frame.sock";
  ASSERT_EQ(socket.size(), 150u);

  const ChildResult r = Ostrel({"virtual-frame", "--listen", socket}, seconds(10));
  EXPECT_NE(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.exitCode, -1) << "ended by a signal\n" << Show(r);
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
  EXPECT_NE(r.err.find("too long"), std::string::npos) << Show(r);
  EXPECT_EQ(r.out.find("serving"), std::string::npos) << Show(r);
  EXPECT_FALSE(fs::exists(socket));
}

// A file in the way of the socket is not a stale socket: it is kept, and the server refuses.
TEST_F(CliTest, ServerKeepsAFileThatIsNotASocket) {
  const std::string path = Path("frame.sock");
  { std::ofstream(path) << "keep me"; }
  const ChildResult r = Ostrel({"virtual-frame", "--listen", path}, seconds(10));
  EXPECT_NE(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
  std::ifstream in(path);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "keep me");
}

}  // namespace
}  // namespace ostrel::clitest
