/*
 * Connects as a client to a frame served on a Unix SOCK_SEQPACKET socket. Each Enumerate or Open
 * makes a fresh connection through Connect, which reads and parses the server's hello line within
 * a deadline. Enumerate reports the hello's entry and lets that connection close. Open connects
 * again, checks that the announced path still matches the one asked for, and hands the socket to a
 * SocketHandle along with an eventfd used to wake its readers. The handle sends and receives
 * 64-byte reports without blocking, waiting only in poll. The last connection failure is kept as
 * text under a mutex for Problem().
 */
#include "transport/socket_transport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/shared_lock_file.h"
#include "transport/socket_protocol.h"

namespace ostrel {

namespace {

using Clock = std::chrono::steady_clock;

// The whole hello wait, counted from just after connect succeeds; retries after EINTR or EAGAIN
// share this one deadline rather than each getting a fresh 500 ms.
constexpr std::chrono::milliseconds kHelloTimeout{500};
// Size of the hello receive buffer; a longer hello is refused rather than cut, because the recv
// below asks for the whole message length.
constexpr std::size_t kMaxHelloSize = 512;

// Move-only owner of a descriptor: the destructor and Reset close it, Release hands it over
// without closing, and -1 marks none, so a moved-from Fd closes nothing.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    // Guards self-move: without it Reset would close the very descriptor that Release then hands
    // back.
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Milliseconds until the deadline as a poll timeout, clamped at zero so an expired deadline makes
// poll return at once; for example 120 ms left gives 120, and 5 ms past gives 0.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

std::string SystemText(int code) {
  return std::strerror(code);
}

// Result of Connect: on success error is kNone, message is empty and socket holds the connected
// descriptor; on failure socket is invalid and message names the path and the cause.
struct Connection {
  Fd socket;
  HidDeviceEntry entry;
  OpenError error = OpenError::kNone;
  std::string message;
};

Connection Fail(OpenError error, std::string message) {
  Connection c;
  c.error = error;
  c.message = std::move(message);
  return c;
}

// Why connecting failed, as the user should read it.
Connection ConnectFailure(const std::string& socketPath, int code) {
  // Maps connect's errno to an OpenError: a missing or refused path counts as not found, access
  // errors as permission denied, and everything else as a plain failure.
  switch (code) {
    case ENOENT:
      return Fail(OpenError::kNotFound, socketPath + ": " + SystemText(code));
    case ECONNREFUSED: {
      // Also what connecting to a file that is not a socket says.
      struct stat st {};
      // The message changes only when stat succeeds and shows a non-socket; if stat itself fails,
      // the generic refused text is kept.
      if (::stat(socketPath.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        return Fail(OpenError::kNotFound, socketPath + ": not a socket");
      }
      return Fail(OpenError::kNotFound,
                  socketPath + ": nothing serves a frame there (" + SystemText(code) + ")");
    }
    case EPROTOTYPE:
      return Fail(OpenError::kFailed, socketPath +
                                          ": a socket of another type (a frame is served on a "
                                          "SOCK_SEQPACKET socket)");
    case EACCES:
    case EPERM:
      return Fail(OpenError::kPermissionDenied, socketPath + ": " + SystemText(code));
    case EAGAIN:
      return Fail(OpenError::kFailed,
                  socketPath + ": the frame server is busy (" + SystemText(code) + ")");
    default:
      return Fail(OpenError::kFailed, socketPath + ": " + SystemText(code));
  }
}

// The start of a bad hello line, for the message.
std::string Excerpt(const char* data, std::size_t size) {
  // For example a 100-byte line shows its first 60 bytes followed by "...", while a line of 60
  // bytes or fewer is shown whole.
  constexpr std::size_t kShown = 60;
  std::string text(data, std::min(size, kShown));
  if (size > kShown) text += "...";
  return text;
}

// Connects and reads the hello line. The socket stays non-blocking; every wait is a poll.
Connection Connect(const std::string& socketPath) {
  // Checking first keeps the memcpy inside sun_path: a path of at most sizeof(sun_path) - 1 bytes
  // leaves the last byte of the zeroed address as its terminating NUL.
  if (std::string problem = SocketPathProblem(socketPath); !problem.empty()) {
    return Fail(OpenError::kFailed, std::move(problem));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.data(), socketPath.size());

  // Non-blocking from the start, so connect itself never waits: a full server backlog shows up as
  // EAGAIN and is reported as a busy server.
  Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return Fail(OpenError::kFailed, SystemText(errno));
  int rc;
  do {
    rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return ConnectFailure(socketPath, errno);

  const auto deadline = Clock::now() + kHelloTimeout;
  char buffer[kMaxHelloSize];
  while (true) {
    pollfd p{fd.get(), POLLIN, 0};
    // After an EINTR the poll repeats with only the time that is left, not a fresh 500 ms.
    const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fail(OpenError::kFailed, socketPath + ": " + SystemText(errno));
    if (ready == 0) {
      return Fail(OpenError::kFailed, socketPath + ": the frame server sent no hello line within " +
                                          std::to_string(kHelloTimeout.count()) + " ms");
    }
    // MSG_TRUNC: the length of the whole message, so that a longer one is seen, not cut.
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, MSG_TRUNC);
    // EAGAIN after a readable poll just waits again under the same deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return Fail(OpenError::kFailed, socketPath + ": " + SystemText(errno));
    // A zero-byte read is taken as the server closing before any hello, and is reported as not
    // found, like a missing socket.
    if (n == 0) {
      return Fail(OpenError::kNotFound,
                  socketPath + ": the frame server closed the connection before its hello line");
    }
    // With MSG_TRUNC, n is the message's real length, so a 600-byte hello gives n = 600 and is
    // refused here instead of being parsed from its first 512 bytes.
    if (static_cast<std::size_t>(n) > sizeof buffer) {
      return Fail(OpenError::kFailed, socketPath + ": the frame server's hello line is " +
                                          std::to_string(n) + " bytes long (at most " +
                                          std::to_string(kMaxHelloSize) + ")");
    }
    const auto size = static_cast<std::size_t>(n);
    auto entry = ParseHelloLine(std::string(buffer, size));
    if (!entry) {
      return Fail(OpenError::kFailed, socketPath + ": the frame server sent a bad hello line \"" +
                                          Excerpt(buffer, size) + "\"");
    }
    // Only the first message is read here; any reports that follow stay queued on the socket for
    // the handle.
    Connection c;
    c.socket = std::move(fd);
    c.entry = std::move(*entry);
    return c;
  }
}

// One open frame. Writers are serialised by writeMutex_, while readers share no lock, so a report
// taken by one reader leaves another's TryRead with nothing. The cancelled flag is never cleared
// and the eventfd is never drained, so once Cancel has run, every later wait and read returns
// kCancelled.
class SocketHandle : public HidHandle {
 public:
  SocketHandle(Fd socket, Fd wake) : socket_(std::move(socket)), wake_(std::move(wake)) {}

  bool Write(const Report& report, std::chrono::milliseconds timeout) override {
    std::lock_guard lock(writeMutex_);
    // A 20 ms timeout lets a full socket buffer be retried, each time poll reports room, for at
    // most 20 ms; a timeout of zero allows a single send attempt.
    const auto deadline = Clock::now() + timeout;
    while (true) {
      const ssize_t n =
          ::send(socket_.get(), report.data(), report.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n == static_cast<ssize_t>(report.size())) return true;
      if (n >= 0) return false;  // a message goes whole or not at all
      if (errno == EINTR) continue;
      // Only a full send buffer is worth waiting for; any other error, such as EPIPE after the
      // server hangs up (MSG_NOSIGNAL stops it raising SIGPIPE), fails at once.
      if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{socket_.get(), POLLOUT, 0};
      const int left = MillisecondsLeft(deadline);
      if (left == 0) return false;
      // After an interrupted or finished poll the loop tries send again; a hang-up, error or
      // invalid flag ends the write instead.
      if (::poll(&p, 1, left) < 0 && errno != EINTR) return false;
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
  }

  // Blocks until one 64-byte report is copied into out, the connection ends, or Cancel is called;
  // a wake-up whose message another reader took, where TryRead gives nullopt, goes back to
  // waiting.
  ReadResult Read(Report& out) override {
    while (true) {
      const std::optional<ReadResult> ready = WaitForReport();
      if (ready != ReadResult::kReport) return *ready;
      if (const std::optional<ReadResult> got = TryRead(out)) return *got;
    }
  }

  // Blocks with no timeout on both the socket and the wake eventfd; kReport only means something
  // is there to read, whether a message, a hang-up or an error, and TryRead sorts it out.
  std::optional<ReadResult> WaitForReport() override {
    while (true) {
      if (cancelled_.load()) return ReadResult::kCancelled;
      pollfd p[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      // Any poll failure other than EINTR is treated as the connection being gone.
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return ReadResult::kGone;
      }
      // Cancellation is checked before the socket, so a Cancel wins even when reports are waiting.
      if (cancelled_.load() || (p[1].revents & POLLIN) != 0) return ReadResult::kCancelled;
      if ((p[0].revents & POLLNVAL) != 0) return ReadResult::kGone;
      // A hang-up with messages still queued: they are read first, then TryRead sees the end.
      if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return ReadResult::kReport;
    }
  }

  // Messages are taken without blocking, so a reader woken for a report that another thread
  // took meanwhile finds nothing and waits again.
  std::optional<ReadResult> TryRead(Report& out) override {
    // One spare byte shows a longer message, which is dropped like a shorter one.
    std::uint8_t buffer[kReportSize + 1];
    // Loops past messages of the wrong size: a 10-byte or 65-byte message is consumed and skipped,
    // and only a message of exactly kReportSize bytes is returned.
    while (true) {
      if (cancelled_.load()) return ReadResult::kCancelled;
      const ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        // Nothing is queued, so nullopt sends the caller back to WaitForReport.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        return ReadResult::kGone;
      }
      if (n == 0) {
        // An empty message reads like the end of the connection; the hang-up flag tells them
        // apart.
        pollfd p{socket_.get(), POLLIN, 0};
        // The zero-timeout poll only reads the flags; if it fails or shows no hang-up, the empty
        // message is skipped like any other wrong size.
        if (::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR)) != 0) {
          return ReadResult::kGone;
        }
        continue;
      }
      if (n == static_cast<ssize_t>(kReportSize)) {
        std::memcpy(out.data(), buffer, kReportSize);
        return ReadResult::kReport;
      }
    }
  }

  void Cancel() override {
    // The flag is set before the wake-up, so a reader woken by the eventfd, or one entering
    // WaitForReport later, sees it.
    cancelled_.store(true);
    const std::uint64_t one = 1;
    // The counter cannot overflow from single increments, so the write only fails on a
    // broken descriptor, where the flag still stops the next Read.
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
  }

 private:
  Fd socket_;
  Fd wake_;
  std::mutex writeMutex_;
  std::atomic<bool> cancelled_{false};
};

// Transport for one socket path. It keeps no connection between calls: each Enumerate and Open
// connects anew. problem_ holds the last failure text, empty after a success, and is guarded by
// problemMutex_ so Problem() and the setters can run on different threads.
class SocketTransport : public HidTransport {
 public:
  explicit SocketTransport(std::string socketPath) : socketPath_(std::move(socketPath)) {}

  std::vector<HidDeviceEntry> Enumerate() override {
    // This connection only reads the hello; it closes when c goes out of scope.
    Connection c = Connect(socketPath_);
    // On success the message is empty, so this also clears an earlier problem.
    SetProblem(c.message);
    if (c.error != OpenError::kNone) return {};
    return {c.entry};
  }

  OpenResult Open(const std::string& path) override {
    OpenResult result;
    Connection c = Connect(socketPath_);
    if (c.error != OpenError::kNone) {
      SetProblem(c.message);
      result.error = c.error;
      result.message = std::move(c.message);
      return result;
    }
    // The frame may have been replugged as another device since it was listed.
    if (c.entry.path != path) {
      result.error = OpenError::kNotFound;
      result.message = "frame at " + socketPath_ + " is now " + c.entry.path + ", not " + path;
      SetProblem(result.message);
      return result;
    }
    // A successful connect that announces the right path clears any earlier problem before the
    // handle is built.
    SetProblem({});
    // Created with a zero counter and non-blocking; nothing reads it, so after one Cancel it stays
    // readable.
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.valid()) {
      result.error = OpenError::kFailed;
      // An eventfd failure is carried only in result.message, since problem_ was already cleared;
      // the connected socket closes with c.
      result.message = SystemText(errno);
      return result;
    }
    result.handle = std::make_unique<SocketHandle>(std::move(c.socket), std::move(wake));
    return result;
  }

  std::string Describe() const override { return "socket:" + socketPath_; }

  // A served frame is one frame however its path is written: the lock is named after the
  // path with its links resolved.
  std::string LockName() const override {
    std::error_code ec;
    // absolute resolves a relative path against the current directory, then weakly_canonical
    // resolves links and dot segments in the part that exists, so two spellings of one socket give
    // one lock name.
    std::filesystem::path path = std::filesystem::absolute(socketPath_, ec);
    if (!ec) path = std::filesystem::weakly_canonical(path, ec);
    // If either step fails, the path exactly as given names the lock.
    return LockNameFor("DEVICESEVICE", ec ? socketPath_ : path.string());
  }

  std::string Problem() const override {
    std::lock_guard lock(problemMutex_);
    return problem_;
  }

 private:
  void SetProblem(std::string problem) {
    std::lock_guard lock(problemMutex_);
    problem_ = std::move(problem);
  }

  std::string socketPath_;
  mutable std::mutex problemMutex_;
  std::string problem_;
};

}  // namespace

std::string SocketPathProblem(const std::string& path) {
  // On Linux sun_path holds 108 bytes, so paths of up to 107 bytes pass.
  constexpr std::size_t kMax = sizeof(sockaddr_un::sun_path) - 1;  // with its NUL
  if (path.empty()) return "the socket path is empty";
  if (path.size() > kMax) {
    return path + ": too long for a socket address (" + std::to_string(path.size()) +
           " bytes, at most " + std::to_string(kMax) + ")";
  }
  // A NUL byte anywhere is refused, including a leading one, because the path is copied byte for
  // byte into sun_path.
  if (path.find('\0') != std::string::npos) return "the socket path holds a NUL byte";
  return {};
}

// Each call makes a separate transport with its own problem text.
std::shared_ptr<HidTransport> MakeSocketTransport(const std::string& socket_path) {
  return std::make_shared<SocketTransport>(socket_path);
}

}  // namespace ostrel
