// The frame served on a Unix socket, driven by a raw SOCK_SEQPACKET client.
#include "virtualframe/frame_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "frame_rig.h"

namespace ostrel::vf::testing {
namespace {

const Report kIdentity = Req({0xFD, 0xA3, 0x00});

// A client connection; -1 and errno kept when the connect failed.
struct Client {
  int fd = -1;
  int error = 0;

  explicit Client(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      error = errno;
      close(fd);
      fd = -1;
    }
  }
  ~Client() {
    if (fd >= 0) close(fd);
  }
  bool Connected() const { return fd >= 0; }

  // The next message; nullopt on time-out; an empty string at end of stream.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout = kPatience) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<std::size_t>(n));
  }
  std::optional<Report> ReceiveReport(std::chrono::milliseconds timeout = kPatience) {
    auto m = Receive(timeout);
    if (!m || m->size() != kReportSize) return std::nullopt;
    Report r{};
    std::memcpy(r.data(), m->data(), kReportSize);
    return r;
  }
  bool Send(const void* data, std::size_t size) {
    return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
  }
  bool Send(const Report& r) { return Send(r.data(), r.size()); }
};

class FrameServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ostrel-vf-server-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/frame.sock";
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(dir_);
  }
  void Start() {
    server = std::make_unique<VirtualFrameServer>(rig.frame);
    std::string error;
    ASSERT_TRUE(server->Start(path_, &error)) << error;
  }
  // Connects and checks the hello line.
  std::unique_ptr<Client> Connect(const std::string& hello) {
    auto c = std::make_unique<Client>(path_);
    EXPECT_TRUE(c->Connected()) << std::strerror(c->error);
    auto line = c->Receive();
    EXPECT_TRUE(line);
    EXPECT_EQ(line.value_or(""), hello + "\n");
    return c;
  }

  // The rig's bus recorder hears an arrival before the server does, so wait for the server.
  bool WaitListening() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!server->Listening()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // On a manual clock: a restart's boot loader waits while the test reconnects.
  FrameRig rig{DefaultProfile(), FastTimings(), true};
  std::unique_ptr<VirtualFrameServer> server;
  std::string dir_;
  std::string path_;
};

constexpr const char* kAppHello =
    "hid vendor=0x1101 product=0x0001 release=0x4401 path=virtual:frame-1";
constexpr const char* kLoaderHello =
    "hid vendor=0x1101 product=0xffff release=0x1809 path=virtual:loader-1";

TEST_F(FrameServerTest, HelloThenRequestAndReply) {
  Start();
  auto c = Connect(kAppHello);
  ASSERT_TRUE(c->Send(kIdentity));
  auto r = c->ReceiveReport();
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[1], 0xA3);
  EXPECT_EQ((*r)[2], 0x80);
}

TEST_F(FrameServerTest, EveryClientReceivesEveryReport) {
  Start();
  auto a = Connect(kAppHello);
  auto b = Connect(kAppHello);
  ASSERT_TRUE(a->Send(Req({0xFD, 0xA3, 0x01})));
  auto ra = a->ReceiveReport();
  auto rb = b->ReceiveReport();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(*ra, *rb);
  EXPECT_EQ((*rb)[2], 0x81);
  ASSERT_TRUE(rig.frame->SendHotkeyPosition(3, 10, 20));
  EXPECT_TRUE(a->ReceiveReport());
  EXPECT_TRUE(b->ReceiveReport());
}

// The one who asked gets the reply last: by the time it has it, every other client has it
// waiting, as every open HID handle has a report queued before any reader is woken. Otherwise
// the asker could let go of the request lock, and the next holder find that reply only after
// its own request had gone out.
TEST_F(FrameServerTest, TheAskerGetsItsReplyAfterEveryOtherClient) {
  Start();
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 24; ++i) clients.push_back(Connect(kAppHello));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Client& asker = *clients[static_cast<std::size_t>(round) % 2];  // among the first to connect
    ASSERT_TRUE(asker.Send(Req({0xFD, 0xA3, 0x01})));
    ASSERT_TRUE(asker.ReceiveReport());
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (clients[i].get() == &asker) continue;
      Report r{};
      ASSERT_EQ(recv(clients[i]->fd, r.data(), r.size(), MSG_DONTWAIT), 64)
          << "client " << i << " had not got it yet";
    }
  }
}

TEST_F(FrameServerTest, MessagesOfAnotherSizeAreIgnored) {
  Start();
  auto c = Connect(kAppHello);
  std::uint8_t shortMsg[10] = {0xFD, 0xA3, 0x00};
  std::uint8_t longMsg[65] = {0xFD, 0xA3, 0x00};
  ASSERT_TRUE(c->Send(shortMsg, sizeof shortMsg));
  ASSERT_TRUE(c->Send(longMsg, sizeof longMsg));
  ASSERT_TRUE(c->Send(Req({0xFD, 0xA3, 0x01})));
  auto r = c->ReceiveReport();
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[2], 0x81);  // the first reply is to the only 64-byte request
  EXPECT_FALSE(c->Receive(kQuiet));
}

TEST_F(FrameServerTest, UnplugClosesEveryClientAndRefusesUntilReplugged) {
  Start();
  auto a = Connect(kAppHello);
  auto b = Connect(kAppHello);
  rig.frame->Unplug();
  EXPECT_EQ(a->Receive(), std::string());
  EXPECT_EQ(b->Receive(), std::string());
  EXPECT_FALSE(server->Listening());
  Client refused(path_);
  EXPECT_FALSE(refused.Connected());
  EXPECT_EQ(refused.error, ECONNREFUSED);

  rig.frame->Replug();
  auto again = Connect(kAppHello);
  ASSERT_TRUE(again->Send(kIdentity));
  EXPECT_TRUE(again->ReceiveReport());
}

TEST_F(FrameServerTest, RestartReconnectsAsTheBootLoader) {
  Start();
  auto c = Connect(kAppHello);
  ASSERT_TRUE(c->Send(Req({0xFD, 0xA8, 0x00, 0, 0, 1})));
  auto reply = c->ReceiveReport();
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)[1], 0xA8);
  rig.Pass(FastTimings().restartDrop + FastTimings().loaderAppear);
  EXPECT_EQ(c->Receive(), std::string());
  ASSERT_TRUE(rig.WaitArrival(0xFFFF));
  ASSERT_TRUE(WaitListening());
  auto loader = Connect(kLoaderHello);
  ASSERT_TRUE(loader->Send(Req({0xFB, 0xA0, 0xFF})));
  auto presence = loader->ReceiveReport();
  ASSERT_TRUE(presence);
  EXPECT_EQ((*presence)[1], 0xFF);
}

TEST_F(FrameServerTest, ServesAFrameThatArrivesLater) {
  rig.frame->Unplug();
  Start();
  EXPECT_FALSE(server->Listening());
  rig.frame->Replug();
  EXPECT_TRUE(server->Listening());
  Connect(kAppHello);
}

TEST_F(FrameServerTest, ReplacesAStaleSocketAndRemovesItOnStop) {
  // A socket file left behind, as by a server that crashed.
  int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(stale);

  Start();
  Connect(kAppHello);
  server->Stop();
  struct stat st {};
  EXPECT_NE(lstat(path_.c_str(), &st), 0);
}

// A second server on a path being served is refused, also while the frame is unplugged and no
// socket listens there; the first keeps its path. Once the first stops, the path is free and
// nothing of either is left.
TEST_F(FrameServerTest, ASecondServerOnAServedPathIsRefused) {
  Start();
  VirtualFrameServer second(rig.frame);
  std::string error;
  EXPECT_FALSE(second.Start(path_, &error));
  EXPECT_NE(error.find(path_ + " is already served by another program"), std::string::npos)
      << error;
  EXPECT_NE(error.find("pid " + std::to_string(getpid())), std::string::npos) << error;
  Connect(kAppHello);

  rig.frame->Unplug();
  EXPECT_FALSE(second.Start(path_, &error)) << "an unplugged frame's path is still served";
  rig.frame->Replug();
  ASSERT_TRUE(WaitListening());
  Connect(kAppHello);

  server->Stop();
  ASSERT_TRUE(second.Start(path_, &error)) << error;
  second.Stop();
  struct stat st {};
  EXPECT_NE(lstat(path_.c_str(), &st), 0);
  EXPECT_NE(lstat((path_ + ".lock").c_str(), &st), 0);
}

TEST_F(FrameServerTest, RefusesToReplaceAFileThatIsNotASocket) {
  std::ofstream(path_) << "keep me";
  VirtualFrameServer s(rig.frame);
  std::string error;
  EXPECT_FALSE(s.Start(path_, &error));
  EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
  std::ifstream in(path_);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(FrameServerTest, PathLongerThanASocketAddressIsAClearError) {
  VirtualFrameServer s(rig.frame);
  std::string error;
  EXPECT_FALSE(s.Start(dir_ + "/" + std::string(120, 'x'), &error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
  EXPECT_FALSE(s.Start("", &error));
}

}  // namespace
}  // namespace ostrel::vf::testing
