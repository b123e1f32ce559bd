/*
 * Serves a fake frame on a SOCK_SEQPACKET Unix socket from a background thread. The constructor
 * binds and listens, then starts Loop, which polls the listener, a stop pipe and every accepted
 * connection. A new connection gets the hello line unless the frame has hung up. Each full-size
 * report is counted under its command and sub-command bytes and answered by Answer from the
 * FrameLook. The destructor writes one byte to the stop pipe, joins the thread and removes the
 * socket file, while mutex_ guards the counters that test threads read.
 */
#include "hostile_frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ostrel::clitest {
namespace {

// Copies at most max bytes and no terminator; the rest of the report stays zero because callers
// value-initialize it.
void PutText(Report& r, std::size_t at, const std::string& text, std::size_t max) {
  const std::size_t n = std::min(text.size(), max);
  std::memcpy(r.data() + at, text.data(), n);
}

// Little-endian: v = 0x1234 at 6 gives r[6] = 0x34 and r[7] = 0x12.
void PutLe16(Report& r, std::size_t at, int v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

HostileFrame::HostileFrame(std::string socketPath, FrameLook look)
    : path_(std::move(socketPath)), look_(std::move(look)) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most size - 1 bytes keeps the last byte zero from the initializer, so a longer path
  // is cut short, not left unterminated.
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot serve a frame at " << path_ << ": " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  listener_ = fd;
  // The thread starts only when every step succeeded, so when Serving() is false there is no
  // thread and the destructor skips the stop write.
  thread_ = std::thread([this] { Loop(); });
}

HostileFrame::~HostileFrame() {
  if (thread_.joinable()) {
    const char byte = 0;
    if (::write(stop_[1], &byte, 1) != 1) ADD_FAILURE() << "cannot stop the frame";
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]}) {
    if (fd >= 0) ::close(fd);
  }
  ::unlink(path_.c_str());
}

int HostileFrame::SilentConnections() const {
  std::lock_guard lock(mutex_);
  // silent_ stays -1 until the hang-up; max reports that as 0.
  return std::max(silent_, 0);
}

int HostileFrame::Count(std::uint8_t group, std::uint8_t sub) const {
  std::lock_guard lock(mutex_);
  const auto it = counts_.find({group, sub});
  return it == counts_.end() ? 0 : it->second;
}

void HostileFrame::Loop() {
  std::vector<int> connections;
  for (;;) {
    // Rebuilt on each pass because connections change: p[0] is the listener, p[1] the stop pipe,
    // and connections start at index 2.
    std::vector<pollfd> p{{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (int fd : connections) p.push_back({fd, POLLIN, 0});
    if (::poll(p.data(), p.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A stop byte ends the loop before any other ready descriptor is handled.
    if ((p[1].revents & POLLIN) != 0) break;
    if ((p[0].revents & POLLIN) != 0) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard lock(mutex_);
        if (silent_ < 0) {
          ::send(fd, look_.hello.data(), look_.hello.size(), MSG_NOSIGNAL);
        } else {
          ++silent_;
        }
        connections.push_back(fd);
      }
    }
    for (std::size_t i = 2; i < p.size(); ++i) {
      if (p[i].revents == 0) continue;
      Report request{};
      // MSG_DONTWAIT keeps a connection flagged without data from blocking the whole loop.
      const ssize_t n = ::recv(p[i].fd, request.data(), request.size(), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(p[i].fd);
        std::erase(connections, p[i].fd);
        continue;
      }
      // Packets of any other size are dropped uncounted.
      if (n != static_cast<ssize_t>(request.size())) continue;
      {
        std::lock_guard lock(mutex_);
        ++counts_[{request[1], request[2]}];
      }
      Report reply{};
      if (Answer(request, reply)) ::send(p[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      std::lock_guard lock(mutex_);
      // answered_ grows for every full-size request, even one Answer declines. The break is needed
      // because the remaining p entries now name closed descriptors; the next pass rebuilds p.
      if (silent_ < 0 && ++answered_ == look_.hangUpAfter) {
        silent_ = 0;
        for (int fd : connections) ::close(fd);
        connections.clear();
        break;
      }
    }
  }
  for (int fd : connections) ::close(fd);
}

bool HostileFrame::Answer(const Report& q, Report& r) const {
  // Requests for any other target get no reply, so the client is left waiting.
  if (q[0] != kAppTarget) return false;  // no boot loader here
  r[0] = q[0];
  r[1] = q[1];
  r[2] = static_cast<std::uint8_t>(q[2] + 0x80);
  // For example, q[1] = 0xA5 and q[2] = 0x01 give 0xA501.
  const int command = q[1] << 8 | q[2];
  switch (command) {
    case 0xA300:  // identity and versions
      r[11] = 10;
      r[18] = 0x11;
      r[19] = 0x01;
      r[20] = 0x01;
      r[22] = look_.version[1];
      r[23] = look_.version[0];
      PutText(r, 24, look_.buildTime, 20);
      return true;
    case 0xA301:  // model text
      r[3] = static_cast<std::uint8_t>(std::min<std::size_t>(look_.model.size(), 59));
      PutText(r, 5, look_.model, 59);
      return true;
    case 0xA500:  // lamp totals and thresholds
      PutLe16(r, 6, look_.xLamps);
      PutLe16(r, 8, look_.yLamps);
      r[11] = 40;
      return true;
    case 0xA810:  // edge settings
      r[2] = 0x90;
      return true;
    case 0xA501: {  // a block of lamp signals
      if (look_.lampReads == FrameLook::LampReads::kNever) return false;
      if (look_.lampReads == FrameLook::LampReads::kShort) {
        r[2] = 0x02;  // "not done": the request completes, the axis ends short
        return true;
      }
      // The loop stops at the end of the report, so a large n fills only what fits, while r[8]
      // keeps just its low byte.
      const int n = q[8] | q[9] << 8;
      r[8] = static_cast<std::uint8_t>(n);
      for (int i = 0; i < n && 9 + i < static_cast<int>(r.size()); ++i) r[9 + i] = 100;
      return true;
    }
    case 0xA602:  // verdict poll
      r[4] = static_cast<std::uint8_t>(look_.verdict);
      return true;
    default:  // factory time, ShowAll, InitPower, LEDs: acknowledged
      return true;
  }
}

}  // namespace ostrel::clitest
