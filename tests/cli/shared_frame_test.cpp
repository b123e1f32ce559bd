// One frame, many programs: several ostrel processes of two users (two runtime folders) on one
// served frame, and a program that reads hotkey zones without the request lock. Every reply
// reaches every program; each run must still print the frame's own values with status 0, or
// fail saying why.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;

// Reads hotkey zones in a loop on its own connection, as a program that knows nothing of the
// request lock: one request, its reply (or 50 ms), the next zone.
class LocklessZoneReader {
 public:
  explicit LocklessZoneReader(const std::string& socket) {
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "cannot connect to " << socket;
      return;
    }
    char hello[512];
    if (::recv(fd_, hello, sizeof hello, 0) <= 0) ADD_FAILURE() << "no hello";
    thread_ = std::thread([this] { Loop(); });
  }
  ~LocklessZoneReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  LocklessZoneReader(const LocklessZoneReader&) = delete;
  LocklessZoneReader& operator=(const LocklessZoneReader&) = delete;

  int Sent() const { return sent_; }

 private:
  void Loop() {
    for (std::uint8_t zone = 0; !stop_; zone = static_cast<std::uint8_t>((zone + 1) % 50)) {
      std::uint8_t q[64] = {0xFD, 0xAB, 0x01, 0, 0, zone};
      if (::send(fd_, q, sizeof q, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof q)) return;
      ++sent_;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        std::uint8_t reply[64];
        while (::recv(fd_, reply, sizeof reply, MSG_DONTWAIT) > 0) {
        }
      }
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

class SharedFrameTest : public CliTest {
 protected:
  // Runs `args` on the served frame with XDG_RUNTIME_DIR `runtime`.
  bool Start(ChildProcess& child, const std::vector<std::string>& args,
             const std::string& runtime) {
    std::vector<std::string> argv{kOstrel, "--frame", "socket:" + socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string error;
    const bool ok = child.Start(
        argv, EnvironmentWith({"XDG_RUNTIME_DIR", "OSTREL_FRAME"}, {"XDG_RUNTIME_DIR=" + runtime}),
        &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }

  ChildProcess server_;
  std::string socket_;
};

// Two users' programs, each with its own runtime folder, read the same kinds of records at
// the same time: zones of different numbers, calibration records of different methods, whole
// configurations. No run may print another run's reply as its own.
TEST_F(SharedFrameTest, ProgramsOfTwoUsersNeverTakeEachOthersReplies) {
  socket_ = StartServer(server_, "hotkeys");
  ASSERT_FALSE(socket_.empty());
  const std::vector<std::vector<std::string>> commands{
      {"hotkeys", "--json"}, {"calibration", "--json"}, {"config", "--json"}};
  std::vector<std::string> reference;
  for (const auto& args : commands) {
    std::vector<std::string> all{"--frame", "socket:" + socket_};
    all.insert(all.end(), args.begin(), args.end());
    const ChildResult r = Ostrel(all);
    ASSERT_EQ(r.exitCode, 0) << Show(r);
    reference.push_back(r.out);
  }
  const std::string runtimes[] = {Path("run-a"), Path("run-b")};
  for (const std::string& dir : runtimes) ASSERT_TRUE(fs::create_directory(dir));

  constexpr int kRounds = 8;
  constexpr int kClients = 8;
  int ok = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<ChildProcess>());
      ASSERT_TRUE(Start(*clients.back(), commands[static_cast<std::size_t>(i) % commands.size()],
                        runtimes[i % 2]));
    }
    for (int i = 0; i < kClients; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", client " + std::to_string(i));
      const ChildResult r = clients[static_cast<std::size_t>(i)]->Wait(kChildLimit);
      if (r.exitCode == 0) {
        ++ok;
        EXPECT_EQ(r.out, reference[static_cast<std::size_t>(i) % commands.size()]) << Show(r);
      } else {
        // Waiting on the others is allowed to take too long; a wrong value never is.
        EXPECT_EQ(r.exitCode, 1) << Show(r);
        EXPECT_NE(r.err.find("busy (41)"), std::string::npos) << Show(r);
      }
    }
  }
  EXPECT_GT(ok, kRounds * kClients / 2) << "the programs mostly take turns, not time out";
}

// A program reads zones without the lock the whole time: the tool fails, saying so, or prints
// the frame's own table; never a table of zones shifted by the other program's replies.
TEST_F(SharedFrameTest, AProgramWithoutTheLockIsSaidAndNeverShown) {
  socket_ = StartServer(server_, "hotkeys");
  ASSERT_FALSE(socket_.empty());
  const ChildResult reference = Ostrel({"--frame", "socket:" + socket_, "hotkeys"});
  ASSERT_EQ(reference.exitCode, 0) << Show(reference);

  LocklessZoneReader other(socket_);
  int said = 0;
  constexpr int kRuns = 8;
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    const ChildResult r = Ostrel({"--frame", "socket:" + socket_, "hotkeys"});
    if (r.exitCode == 0) {
      EXPECT_EQ(r.out, reference.out) << Show(r);
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << Show(r);
    EXPECT_EQ(r.out, "") << Show(r);
    ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_NE(r.err.find("another program is talking to the frame (44)"), std::string::npos)
        << Show(r);
    ++said;
  }
  EXPECT_GT(other.Sent(), 100) << "the other program was busy all along";
  EXPECT_GT(said, 0) << "the other program's replies were never noticed";
}

}  // namespace
}  // namespace ostrel::clitest
