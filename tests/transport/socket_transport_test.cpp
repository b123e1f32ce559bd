/*
 * Exercises the socket client transport against an in-process frame server that listens on a
 * SOCK_SEQPACKET Unix socket in a fresh temporary directory. TestServer accepts connections on a
 * background thread and sends each one its hello line when it has one. It then hands the accepted
 * descriptors to the test through a mutex-guarded queue and a condition variable. Plugged bundles
 * a server, a transport built on the server's path, one opened handle and the server's end of that
 * connection. The tests cover enumeration, the reasons given when no frame is found, the 64-byte
 * report exchange, unplugging, cancelling, write time-outs and concurrent reads and writes.
 */
#include "transport/socket_transport.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace ostrel {
namespace {

// The hello the server sends by default; the enumeration test expects it to parse into path vf0
// with vendor 0x1101, product 0x0001 and release 0x4401.
constexpr const char* kHello = "hid vendor=0x1101 product=0x0001 release=0x4401 path=vf0";

// Marks a report at both ends so a truncated or shifted message shows: byte 2 carries n and byte
// 63 carries 0xFF - n, so for n = 0x07 the last byte is 0xF8. Bytes 0 and 1 are the same in every
// report.
Report Numbered(std::uint8_t n) {
  Report r{};
  r[0] = kAppTarget;
  r[1] = 0xA3;
  r[2] = n;
  r[63] = static_cast<std::uint8_t>(0xFF - n);
  return r;
}

// A frame server on a SOCK_SEQPACKET socket in a private directory. It accepts on its own
// thread and sends the hello line; the test then talks on the accepted connections.
class TestServer {
 public:
  // mkdtemp fills in the XXXXXX in place, so each server gets a directory of its own. The path is
  // copied into sun_path with one byte kept for the terminating zero. The pipe is made before the
  // thread starts because AcceptLoop polls its read end from its first pass.
  explicit TestServer(std::string hello = kHello) : hello_(std::move(hello)) {
    char dir[] = "/tmp/ostrel-socket-test-XXXXXX";
    EXPECT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/frame";
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 8), 0);
    EXPECT_EQ(::pipe(stop_), 0);
    thread_ = std::thread([this] { AcceptLoop(); });
  }

  // Stops the accept thread before closing the remaining connections, so no new descriptor can be
  // added while the list is walked. The socket file is unlinked first, which leaves the directory
  // empty for rmdir.
  ~TestServer() {
    StopListening();
    std::lock_guard lock(mutex_);
    for (int fd : connections_) ::close(fd);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }

  // Closes the listening socket but leaves its file: connecting is then refused.
  void StopListening() {
    // A second call, such as the destructor's after a test has already stopped listening, finds
    // the thread joined and returns at once, so the descriptors are closed only once.
    if (!thread_.joinable()) return;
    const char byte = 0;
    // One byte on the pipe makes AcceptLoop's poll return so that the loop exits. The listener is
    // closed only after the join, so the thread never polls a descriptor that has already been
    // closed.
    EXPECT_EQ(::write(stop_[1], &byte, 1), 1);
    thread_.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  const std::string& path() const { return path_; }

  // The next accepted connection (its hello already sent); -1 after 5 s without one.
  int NextConnection() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and also a connection that was queued before the wait
    // began. wait_for returns false when 5 s pass with the queue still empty.
    if (!cv_.wait_for(lock, std::chrono::seconds(5), [this] { return !accepted_.empty(); })) {
      return -1;
    }
    // Connections come out in the order the accept thread took them.
    const int fd = accepted_.front();
    accepted_.pop_front();
    return fd;
  }

  // Closes one connection: the frame is unplugged for that client.
  void Unplug(int fd) {
    // The descriptor is dropped from connections_ before it is closed, so the destructor does not
    // close it a second time.
    std::lock_guard lock(mutex_);
    std::erase(connections_, fd);
    ::close(fd);
  }

 private:
  // Polls the listener and the stop pipe together. A poll error, or a readable stop pipe, ends the
  // loop even when a connection is also pending. A failed accept is skipped, and the loop keeps
  // going.
  void AcceptLoop() {
    while (true) {
      pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN) != 0) return;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The hello is sent before the descriptor is queued, so NextConnection never hands out a
      // connection whose hello is still to come. An empty hello sends nothing, which the tests use
      // to get a silent server.
      if (!hello_.empty()) ::send(fd, hello_.data(), hello_.size(), MSG_NOSIGNAL);
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      accepted_.push_back(fd);
      cv_.notify_all();
    }
  }

  std::string hello_;
  std::string dir_;
  std::string path_;
  int listener_ = -1;
  // Self-pipe: StopListening writes to element 1, and AcceptLoop polls element 0.
  int stop_[2] = {-1, -1};
  std::thread thread_;
  // Guards accepted_ and connections_, which both the accept thread and the test thread touch.
  std::mutex mutex_;
  std::condition_variable cv_;
  // Accepted connections that NextConnection has not yet handed out.
  std::deque<int> accepted_;
  // Every connection that is still open; Unplug or the destructor closes them.
  std::vector<int> connections_;
};

// True when the peer of fd has closed its end (within 5 s).
bool PeerClosed(int fd) {
  pollfd p{fd, POLLIN, 0};
  // Waits up to 5000 ms for the descriptor to become readable. A recv that then returns zero bytes
  // counts as a close, while a time-out or a pending message gives false.
  if (::poll(&p, 1, 5000) <= 0) return false;
  char buffer[128];
  return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
}

void Send(int fd, const void* data, std::size_t size) {
  // A fatal assertion in a void helper returns only from this helper, not from the calling test.
  // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
  ASSERT_EQ(::send(fd, data, size, MSG_NOSIGNAL), static_cast<ssize_t>(size));
}

// An open handle on a served frame together with the server's end of its connection.
struct Plugged {
  // Members are initialised in declaration order, so the server is already listening when
  // transport is built from its path and when the constructor opens vf0.
  TestServer server;
  std::shared_ptr<HidTransport> transport = MakeSocketTransport(server.path());
  std::unique_ptr<HidHandle> handle;
  int peer = -1;

  Plugged() {
    OpenResult opened = transport->Open("vf0");
    EXPECT_EQ(opened.error, OpenError::kNone) << opened.message;
    handle = std::move(opened.handle);
    // The server's end of the connection that Open made, or -1 if none arrived within 5 s.
    peer = server.NextConnection();
    EXPECT_GE(peer, 0);
  }
};

TEST(SocketTransport, EnumerateListsTheServedFrameAndHangsUp) {
  TestServer server;
  auto transport = MakeSocketTransport(server.path());
  // Describe is the fixed prefix socket: followed by the configured path.
  EXPECT_EQ(transport->Describe(), "socket:" + server.path());

  const auto entries = transport->Enumerate();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, "vf0");
  EXPECT_EQ(entries[0].vendorId, 0x1101);
  EXPECT_EQ(entries[0].productId, 0x0001);
  EXPECT_EQ(entries[0].releaseNumber, 0x4401);

  // Enumerate connects to the server just like Open does; PeerClosed then shows that Enumerate
  // hung up after reading the hello.
  const int peer = server.NextConnection();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(PeerClosed(peer));
}

TEST(SocketTransport, NoFrameWhenNothingServesOrTheHelloIsWrong) {
  {
    SCOPED_TRACE("no socket file");
    auto transport = MakeSocketTransport("/tmp/ostrel-no-such-dir/frame");
    EXPECT_TRUE(transport->Enumerate().empty());
    // A missing socket file gives kNotFound, the same as a refused connection below, while a bad
    // hello or an unusable path gives kFailed.
    EXPECT_EQ(transport->Open("vf0").error, OpenError::kNotFound);
  }
  {
    SCOPED_TRACE("connection refused");
    TestServer server;
    // The socket file stays in place but nothing listens on it any more, so connect is refused.
    server.StopListening();
    auto transport = MakeSocketTransport(server.path());
    EXPECT_TRUE(transport->Enumerate().empty());
    const OpenResult opened = transport->Open("vf0");
    EXPECT_EQ(opened.error, OpenError::kNotFound);
    EXPECT_EQ(opened.handle, nullptr);
  }
  // The three hellos: one without the release and path fields, one with no fields at all, and one
  // that is empty, so the server sends nothing. None of them may parse into a frame.
  for (const char* hello : {"hid vendor=0x1101 product=0x0001", "hello", ""}) {
    SCOPED_TRACE(std::string("hello: ") + hello);
    TestServer server(hello);
    auto transport = MakeSocketTransport(server.path());
    EXPECT_TRUE(transport->Enumerate().empty());
    const OpenResult opened = transport->Open("vf0");
    EXPECT_EQ(opened.error, OpenError::kFailed);
    EXPECT_FALSE(opened.message.empty());
  }
  {
    SCOPED_TRACE("path too long for a socket address");
    // The path is 205 bytes long (five for /tmp/ and 200 more), which is more than a socket
    // address can hold.
    auto transport = MakeSocketTransport("/tmp/" + std::string(200, 'x'));
    EXPECT_TRUE(transport->Enumerate().empty());
    EXPECT_EQ(transport->Open("vf0").error, OpenError::kFailed);
  }
}

// A hello line longer than the client reads at once is refused, not cut to a line that parses.
TEST(SocketTransport, OverlongHelloIsRefusedNotCut) {
  // The default line plus 600 bytes goes past the 512 the client takes. Problem must give the full
  // length rather than parse the first 512 bytes as a line.
  const std::string hello = std::string(kHello) + std::string(600, 'a');
  TestServer server(hello);
  auto transport = MakeSocketTransport(server.path());
  EXPECT_TRUE(transport->Enumerate().empty());
  EXPECT_NE(transport->Problem().find("hello line is " + std::to_string(hello.size()) +
                                      " bytes long (at most 512)"),
            std::string::npos)
      << transport->Problem();
  EXPECT_EQ(transport->Open("vf0").handle, nullptr);
}

// Whatever stands at the path, the transport says why it found no frame there.
TEST(SocketTransport, ProblemSaysWhyNoFrameWasFound) {
  // Builds one path for each reason: a missing name, a plain file, a stream socket that is
  // listening, a stale socket file with no listener, a server that sends no hello, and one that
  // sends a bad hello.
  char dir[] = "/tmp/ostrel-socket-why-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string base = dir;
  const std::string file = base + "/file";
  { std::ofstream(file) << "not a socket"; }
  const std::string stream = base + "/stream";
  const int streamFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stream.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(streamFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(streamFd, 4), 0);
  // stale keeps its socket file after StopListening, so a connect there is refused rather than
  // finding no file.
  TestServer stale;
  stale.StopListening();
  // An empty hello means this server sends nothing, so the client waits out its 500 ms.
  TestServer silent("");
  TestServer wrong("hello");

  struct Case {
    std::string path;
    std::string says;
  };
  // Each expected text is searched for within Problem and within Open's message, so more may stand
  // around it. The long path gives 205 bytes against a limit of 107, one short of the 108 bytes of
  // sun_path on Linux.
  const Case cases[] = {
      {base + "/missing", base + "/missing: No such file or directory"},
      {file, file + ": not a socket"},
      {stream, stream + ": a socket of another type"},
      {stale.path(), stale.path() + ": nothing serves a frame there (Connection refused)"},
      {silent.path(), silent.path() + ": the frame server sent no hello line within 500 ms"},
      {wrong.path(), wrong.path() + ": the frame server sent a bad hello line \"hello\""},
      {"/tmp/" + std::string(200, 'x'), "too long for a socket address (205 bytes, at most 107)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto transport = MakeSocketTransport(c.path);
    // A fresh transport reports no problem before any Enumerate.
    EXPECT_EQ(transport->Problem(), "");
    EXPECT_TRUE(transport->Enumerate().empty());
    EXPECT_NE(transport->Problem().find(c.says), std::string::npos) << transport->Problem();
    // Open says the same in its message.
    const OpenResult opened = transport->Open("vf0");
    EXPECT_NE(opened.message.find(c.says), std::string::npos) << opened.message;
  }
  // Once a frame answers, there is no problem to tell.
  TestServer good;
  auto transport = MakeSocketTransport(good.path());
  // A successful Enumerate leaves Problem empty.
  EXPECT_EQ(transport->Enumerate().size(), 1u);
  EXPECT_EQ(transport->Problem(), "");

  ::close(streamFd);
  // Also removes the plain file and the stream socket's file made above.
  std::filesystem::remove_all(base);
}

TEST(SocketPathProblem, OnlyPathsThatFitAnAddress) {
  // At 107 bytes a path fits and at 108 it does not. An empty path is refused, and so is one with
  // an embedded zero byte; that second string is built with the length-taking constructor so the
  // zero is kept.
  EXPECT_EQ(SocketPathProblem("/run/user/1000/frame"), "");
  EXPECT_EQ(SocketPathProblem(std::string(107, 'p')), "");
  EXPECT_EQ(SocketPathProblem(std::string(108, 'p')),
            std::string(108, 'p') + ": too long for a socket address (108 bytes, at most 107)");
  EXPECT_NE(SocketPathProblem(""), "");
  EXPECT_NE(SocketPathProblem(std::string("a\0b", 3)), "");
}

TEST(SocketTransport, OpenRefusesAFrameThatCameBackAsAnotherDevice) {
  // This server announces path loader and product 0xffff, so opening vf0 finds no frame of that
  // name, while opening loader succeeds.
  TestServer server("hid vendor=0x1101 product=0xffff release=0x4401 path=loader");
  auto transport = MakeSocketTransport(server.path());
  const OpenResult opened = transport->Open("vf0");
  EXPECT_EQ(opened.error, OpenError::kNotFound);
  EXPECT_EQ(opened.handle, nullptr);
  EXPECT_TRUE(transport->Open("loader").handle != nullptr);
}

TEST(SocketTransport, RequestAndReply) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  const Report request = Numbered(0x01);
  ASSERT_TRUE(p.handle->Write(request, std::chrono::milliseconds(400)));

  // Reading into 128 bytes means a message longer than 64 would show up as n above 64 instead of
  // being cut short.
  std::uint8_t received[128];
  const ssize_t n = ::recv(p.peer, received, sizeof received, 0);
  ASSERT_EQ(n, 64);
  EXPECT_EQ(std::memcmp(received, request.data(), 64), 0);

  const Report reply = Numbered(0x81);
  Send(p.peer, reply.data(), reply.size());
  Report got{};
  ASSERT_EQ(p.handle->Read(got), ReadResult::kReport);
  EXPECT_EQ(got, reply);
}

TEST(SocketTransport, MessagesOfAnotherSizeAreIgnored) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  std::uint8_t bytes[100];
  std::memset(bytes, 0xEE, sizeof bytes);
  // Messages of 10, 65, 63 and 0 bytes come first; Read must skip them all and return the first
  // message of exactly 64 bytes.
  Send(p.peer, bytes, 10);
  Send(p.peer, bytes, 65);
  Send(p.peer, bytes, 63);
  Send(p.peer, bytes, 0);
  const Report report = Numbered(0x07);
  Send(p.peer, report.data(), report.size());

  Report got{};
  ASSERT_EQ(p.handle->Read(got), ReadResult::kReport);
  EXPECT_EQ(got, report);
}

TEST(SocketTransport, UnplugDeliversWhatWasSentThenGone) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  const Report last = Numbered(0x09);
  Send(p.peer, last.data(), last.size());
  // The report is already queued when the server closes its end: Read must return it first, then
  // kGone, and any Write after that must fail.
  p.server.Unplug(p.peer);

  Report got{};
  ASSERT_EQ(p.handle->Read(got), ReadResult::kReport);
  EXPECT_EQ(got, last);
  EXPECT_EQ(p.handle->Read(got), ReadResult::kGone);
  EXPECT_FALSE(p.handle->Write(Numbered(0x01), std::chrono::milliseconds(100)));
}

TEST(SocketTransport, CancelWakesABlockedReadAndStaysCancelled) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  // Nothing is sent, so this read blocks until Cancel wakes it.
  auto reading = std::async(std::launch::async, [&p] {
    Report got{};
    return p.handle->Read(got);
  });
  // The read has nothing to return until cancelled.
  EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  p.handle->Cancel();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(reading.get(), ReadResult::kCancelled);

  // Even with a report waiting, a cancelled handle keeps answering kCancelled.
  const Report report = Numbered(0x02);
  Send(p.peer, report.data(), report.size());
  Report got{};
  EXPECT_EQ(p.handle->Read(got), ReadResult::kCancelled);
}

TEST(SocketTransport, WriteGivesUpWhenTheServerStopsReading) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  // Nobody reads on the server side, so the socket fills; a write must then fail within its
  // time-out instead of blocking.
  bool refused = false;
  // Each write waits at most 5 ms. The loop stops at the first write that is refused, or after
  // 100000 attempts.
  for (int i = 0; i < 100000 && !refused; ++i) {
    refused =
        !p.handle->Write(Numbered(static_cast<std::uint8_t>(i)), std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused);
}

// An echo thread sets bit 0x80 in byte 2 of each request and sends it back, while a reader runs
// alongside the writes. The counters wrap at 0x80: for i = 130, the request carries 2, and the
// reply carries 0x82 with a last byte of 0xFD.
TEST(SocketTransport, WritesAndReadsRunTogether) {
  Plugged p;
  ASSERT_NE(p.handle, nullptr);
  constexpr int kCount = 200;
  std::thread echo([&p] {
    std::uint8_t buffer[64];
    for (int i = 0; i < kCount; ++i) {
      if (::recv(p.peer, buffer, sizeof buffer, 0) != 64) return;
      buffer[2] = static_cast<std::uint8_t>(buffer[2] | 0x80);
      if (::send(p.peer, buffer, sizeof buffer, MSG_NOSIGNAL) != 64) return;
    }
  });
  auto reading = std::async(std::launch::async, [&p] {
    int matched = 0;
    for (int i = 0; i < kCount; ++i) {
      Report got{};
      if (p.handle->Read(got) != ReadResult::kReport) break;
      if (got[2] == ((i % 0x80) | 0x80) && got[63] == 0xFF - (i % 0x80)) ++matched;
    }
    return matched;
  });
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(p.handle->Write(Numbered(static_cast<std::uint8_t>(i % 0x80)),
                                std::chrono::milliseconds(1000)));
  }
  // The echo thread ends after kCount messages, or at the first short recv or send. The reader
  // then gets up to 10 s before its count is checked.
  echo.join();
  ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reading.get(), kCount);
}

TEST(SocketTransport, EveryConnectionIsItsOwnPlugIn) {
  TestServer server;
  auto transport = MakeSocketTransport(server.path());
  // Each Open makes a connection of its own. The test takes accept order to match the order of the
  // two Opens, so peerA belongs to first.
  OpenResult first = transport->Open("vf0");
  OpenResult second = transport->Open("vf0");
  ASSERT_NE(first.handle, nullptr);
  ASSERT_NE(second.handle, nullptr);
  const int peerA = server.NextConnection();
  const int peerB = server.NextConnection();
  ASSERT_GE(peerA, 0);
  ASSERT_GE(peerB, 0);

  // Closing one connection makes only its own handle see kGone; the other handle still receives.
  server.Unplug(peerA);
  Report got{};
  EXPECT_EQ(first.handle->Read(got), ReadResult::kGone);
  const Report report = Numbered(0x05);
  Send(peerB, report.data(), report.size());
  ASSERT_EQ(second.handle->Read(got), ReadResult::kReport);
  EXPECT_EQ(got, report);
}

}  // namespace
}  // namespace ostrel
