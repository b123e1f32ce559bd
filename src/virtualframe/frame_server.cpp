#include "virtualframe/frame_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/lock_holder.h"
#include "transport/socket_protocol.h"

namespace ostrel::vf {

namespace {

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Removes a socket left behind by an earlier server; anything else at the path is kept.
bool RemoveStaleSocket(const std::string& path, std::string* error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    if (error) *error = SystemError("cannot inspect", path);
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    if (error) *error = path + " exists and is not a socket";
    return false;
  }
  if (unlink(path.c_str()) != 0) {
    if (error) *error = SystemError("cannot remove the old socket", path);
    return false;
  }
  return true;
}

// The lock file beside a served socket: held while the path is served, so that a second server
// is refused instead of removing the first one's socket and taking its clients. The lock is
// taken on the file the path names at that moment, so a server that stops and removes it
// never shares the lock with one that comes after.
int LockServedPath(const std::string& socketPath, std::string* error) {
  const std::string path = socketPath + ".lock";
  for (int attempt = 0; attempt < 8; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (error) *error = SystemError("cannot create the lock file", path);
      return -1;
    }
    int r = 0;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      ::close(fd);
      if (error) {
        *error = socketPath + " is already served by another program";
        if (const std::optional<LockHolder> holder = FlockHolder(path)) {
          *error += " (" + (holder->program.empty() ? "" : holder->program + ", ") + "pid " +
                    std::to_string(holder->pid) + ")";
        }
      }
      return -1;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);  // removed by the server before: take the lock on the new file
  }
  if (error) *error = "cannot take the lock file " + path;
  return -1;
}

}  // namespace

class VirtualFrameServer::Relay : public FrameListener {
 public:
  explicit Relay(VirtualFrameServer& server) : server_(server) {}
  void OnReport(const Report& report) override { server_.OnReport(report); }
  void OnBusChange(bool present, const HidDeviceEntry& entry) override {
    server_.OnBusChange(present, entry);
  }

 private:
  VirtualFrameServer& server_;
};

VirtualFrameServer::VirtualFrameServer(std::shared_ptr<VirtualFrame> frame)
    : frame_(std::move(frame)), relay_(std::make_unique<Relay>(*this)) {}

VirtualFrameServer::~VirtualFrameServer() {
  Stop();
}

bool VirtualFrameServer::Start(const std::string& path, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (path.empty()) return fail("empty socket path");
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    return fail("socket path too long (" + std::to_string(path.size()) + " bytes, at most " +
                std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + "): " + path);
  }
  {
    std::lock_guard lock(mutex_);
    if (running_) return fail("already serving on " + path_);
    lockFd_ = LockServedPath(path, error);
    if (lockFd_ < 0) return false;
    path_ = path;
    running_ = true;
    listenError_.clear();
  }
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    std::lock_guard lock(mutex_);
    running_ = false;
    ReleasePathLocked();
    return fail(std::string("eventfd: ") + std::strerror(errno));
  }
  frame_->AddListener(relay_.get());
  bool ok = true;
  std::string problem;
  {
    std::lock_guard lock(mutex_);
    BusState bus = frame_->Bus();
    if (bus.present && listenFd_ < 0) {
      entry_ = bus.entry;
      plugId_ = bus.plugId;
      ok = ListenLocked(&problem);
    }
  }
  if (!ok) {
    frame_->RemoveListener(relay_.get());
    std::lock_guard lock(mutex_);
    CloseAllLocked();
    running_ = false;
    close(wakeFd_);
    wakeFd_ = -1;
    ReleasePathLocked();
    return fail(problem);
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void VirtualFrameServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    running_ = false;
  }
  // No callback runs once this returns; it must not be called with mutex_ held.
  frame_->RemoveListener(relay_.get());
  stop_ = true;
  Wake();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  CloseAllLocked();
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path_.c_str());
  close(wakeFd_);
  wakeFd_ = -1;
  ReleasePathLocked();
}

void VirtualFrameServer::ReleasePathLocked() {
  if (lockFd_ < 0) return;
  // Removed while still held: a server that opened it meanwhile finds it gone and tries anew.
  unlink((path_ + ".lock").c_str());
  close(lockFd_);
  lockFd_ = -1;
}

bool VirtualFrameServer::Listening() const {
  std::lock_guard lock(mutex_);
  return listenFd_ >= 0;
}

int VirtualFrameServer::ClientCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clients_.size());
}

bool VirtualFrameServer::ListenLocked(std::string* error) {
  if (!RemoveStaleSocket(path_, error)) return false;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = SystemError("cannot create a socket for", path_);
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (error) *error = SystemError("cannot bind", path_);
    close(fd);
    return false;
  }
  if (listen(fd, 16) != 0) {
    if (error) *error = SystemError("cannot listen on", path_);
    close(fd);
    return false;
  }
  listenFd_ = fd;
  return true;
}

// The socket file stays: a connect to it is refused, which is how a client sees "no frame".
// Each socket is shut down before it is closed: while the serving thread still polls it, a
// close alone leaves it open, and a client could connect to a frame that has gone.
void VirtualFrameServer::CloseAllLocked() {
  for (const Client& c : clients_) {
    shutdown(c.fd, SHUT_RDWR);
    close(c.fd);
  }
  clients_.clear();
  if (listenFd_ >= 0) {
    shutdown(listenFd_, SHUT_RDWR);
    close(listenFd_);
  }
  listenFd_ = -1;
}

void VirtualFrameServer::OnBusChange(bool present, const HidDeviceEntry& entry) {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    CloseAllLocked();
    if (present) {
      entry_ = entry;
      plugId_ = frame_->Bus().plugId;
      listenError_.clear();
      ListenLocked(&listenError_);
    }
  }
  Wake();
}

// Every client has the report queued before the one whose request it answers: as the kernel
// fills every open handle's queue before it wakes a reader, no program can see its reply, let
// go of the request lock and leave the next holder to find the same reply only after its own
// request went out.
void VirtualFrameServer::OnReport(const Report& report) {
  std::lock_guard lock(mutex_);
  const auto deliver = [&](std::vector<Client>::iterator it) {
    ssize_t n = send(it->fd, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A full socket drops the report, as a full HID input queue does; a broken one is closed.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      close(it->fd);
      return clients_.erase(it);
    }
    return it + 1;
  };
  for (auto it = clients_.begin(); it != clients_.end();) {
    it = it->plugId != plugId_ || it->fd == requester_ ? it + 1 : deliver(it);
  }
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->fd == requester_ && it->plugId == plugId_) {
      deliver(it);
      break;
    }
  }
}

void VirtualFrameServer::Wake() {
  if (wakeFd_ < 0) return;
  std::uint64_t one = 1;
  ssize_t n = write(wakeFd_, &one, sizeof one);
  (void)n;
}

void VirtualFrameServer::Run() {
  std::vector<pollfd> fds;
  while (!stop_) {
    fds.clear();
    {
      std::lock_guard lock(mutex_);
      fds.push_back({wakeFd_, POLLIN, 0});
      if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
      for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      ssize_t n = read(wakeFd_, &count, sizeof count);
      (void)n;
    }
    // The fd set may have changed since poll() began: every fd is looked up again under the
    // lock, and all of them are non-blocking, so a stale event costs one EAGAIN.
    for (std::size_t i = 1; i < fds.size() && !stop_; ++i) {
      if (fds[i].revents == 0) continue;
      const int fd = fds[i].fd;
      Report request{};
      std::uint64_t plug = 0;
      bool relay = false;
      {
        std::lock_guard lock(mutex_);
        if (fd == listenFd_) {
          while (true) {
            int c = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            std::string hello = FormatHelloLine(entry_) + "\n";
            if (send(c, hello.data(), hello.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
              close(c);
              continue;
            }
            clients_.push_back({c, plugId_});
          }
          continue;
        }
        auto it = std::find_if(clients_.begin(), clients_.end(),
                               [fd](const Client& c) { return c.fd == fd; });
        if (it == clients_.end()) continue;
        std::uint8_t buffer[512];
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          close(fd);
          clients_.erase(it);
          continue;
        }
        // Messages of another size are not reports: ignored.
        if (n == static_cast<ssize_t>(kReportSize)) {
          std::memcpy(request.data(), buffer, kReportSize);
          plug = it->plugId;
          relay = true;
          requester_ = fd;
        }
      }
      if (relay) {
        frame_->HandleRequest(request, plug);
        std::lock_guard lock(mutex_);
        requester_ = -1;
      }
    }
  }
}

}  // namespace ostrel::vf
