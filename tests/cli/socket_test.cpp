// One virtual frame served on a Unix socket by one process, used by others: identity, a
// firmware update that the frame boots, and clients that contend for the request lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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

  // The lock is the frame's, for every user of the machine, not in one user's runtime folder.
  struct stat st {};
  ASSERT_EQ(::lstat(FrameLockFile(socket).c_str(), &st), 0) << FrameLockFile(socket);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_FALSE(fs::exists(RuntimeDir() + "/ostrel/DEVICESEVICE.lock"));
}

TEST_F(CliTest, SocketPathTooLongForAnAddressIsRefused) {
  // sun_path holds 108 bytes with its NUL; a path of 150 characters cannot be bound.
  const std::string dir = Path(std::string(150 - Path("").size() - 11, 'd'));
  ASSERT_TRUE(fs::create_directory(dir));
  const std::string socket = dir + "/frame.sock";
  ASSERT_EQ(socket.size(), 150u);

  const ChildResult r = Ostrel({"virtual-frame", "--listen", socket}, seconds(10));
  EXPECT_EQ(r.exitCode, 2) << "a bad argument\n" << Show(r);
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
  EXPECT_NE(r.err.find("too long"), std::string::npos) << Show(r);
  EXPECT_EQ(r.out.find("serving"), std::string::npos) << Show(r);
  EXPECT_FALSE(fs::exists(socket));
}

// Each way of not reaching a served frame is said as it is, not as a bare "no device".
TEST_F(CliTest, SocketFailuresSayWhy) {
  const std::string file = Path("file.sock");
  { std::ofstream(file) << "not a socket"; }
  const std::string stream = Path("stream.sock");
  const int streamFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stream.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(streamFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(streamFd, 4), 0);
  const std::string tooLong = Path(std::string(120, 'x'));

  struct Case {
    std::string socket;
    int exitCode;
    std::string says;
  };
  const Case cases[] = {
      {Path("missing.sock"), 1, Path("missing.sock") + ": No such file or directory"},
      {file, 1, file + ": not a socket"},
      {stream, 1, stream + ": a socket of another type"},
      // A path no socket can have is a bad argument.
      {tooLong, 2, "too long for a socket address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.socket);
    const ChildResult r = Ostrel({"--frame", "socket:" + c.socket, "info"});
    EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
    ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << Show(r);
    if (c.exitCode == 1) {
      EXPECT_EQ(r.err.rfind("ostrel: no frame answered: no device (40): ", 0), 0u) << Show(r);
    }
  }
  ::close(streamFd);
}

// The request lock is shared by the processes that reach one frame. Another process holding
// it makes a served frame busy, and the message names that process; the in-process virtual
// frame, which no other process can reach, does not wait for it at all.
TEST_F(CliTest, RequestLockOfAnotherProcess) {
  ChildProcess server;
  const std::string socket = StartServer(server, "4401");
  ASSERT_FALSE(socket.empty());
  const std::string lockFile = FrameLockFile(socket);
  ASSERT_EQ(Ostrel({"--frame", "socket:" + socket, "info"}).exitCode, 0) << "makes the file";
  const int lock = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0) << lockFile;
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  for (const char* profile : {"virtual", "virtual:4204"}) {
    const ChildResult r = Ostrel({"--frame", profile, "info"});
    EXPECT_EQ(r.exitCode, 0) << profile << Show(r);
  }

  const ChildResult r = Ostrel({"--frame", "socket:" + socket, "info"});
  EXPECT_EQ(r.exitCode, 1) << Show(r);
  ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
  EXPECT_NE(r.err.find("no frame answered: busy (41): process " + std::to_string(::getpid())),
            std::string::npos)
      << Show(r);
  EXPECT_NE(r.err.find("holds the frame's request lock " + lockFile), std::string::npos) << Show(r);

  // Another user's runtime folder is no way around it.
  const std::string otherRun = Path("other-run");
  ASSERT_TRUE(fs::create_directory(otherRun));
  const ChildResult other = RunChild(
      {kOstrel, "--frame", "socket:" + socket, "info"},
      EnvironmentWith({"XDG_RUNTIME_DIR", "OSTREL_FRAME"}, {"XDG_RUNTIME_DIR=" + otherRun}),
      kChildLimit);
  EXPECT_EQ(other.exitCode, 1) << Show(other);
  EXPECT_NE(other.err.find("busy (41)"), std::string::npos) << Show(other);

  ::close(lock);
  const ChildResult after = Ostrel({"--frame", "socket:" + socket, "info"});
  EXPECT_EQ(after.exitCode, 0) << Show(after);
}

// A second server on a path being served is refused with one line and leaves the first
// reachable; a second one used to remove the first one's socket and take the path over.
TEST_F(CliTest, ASecondServerOnAServedPathIsRefused) {
  ChildProcess first;
  const std::string socket = StartServer(first);
  ASSERT_FALSE(socket.empty());
  const ChildResult second = Ostrel({"virtual-frame", "--listen", socket}, seconds(10));
  EXPECT_EQ(second.exitCode, 1) << Show(second);
  EXPECT_EQ(second.err, "ostrel: " + socket +
                            " is already served by another program (ostrel, pid " +
                            std::to_string(first.Pid()) + ")\n");
  const ChildResult info = Ostrel({"--frame", "socket:" + socket, "info"});
  EXPECT_EQ(info.exitCode, 0) << Show(info);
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
