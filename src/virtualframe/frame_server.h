// Serves a VirtualFrame on a Unix SOCK_SEQPACKET socket, so that other processes reach it as a
// "socket:PATH" frame. Each accepted connection is one plug-in: the hello line first, then
// 64-byte reports both ways. While the frame is off the bus nothing listens on the path.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "virtualframe/virtual_frame.h"

namespace ostrel::vf {

class VirtualFrameServer {
 public:
  explicit VirtualFrameServer(std::shared_ptr<VirtualFrame> frame);
  ~VirtualFrameServer();
  VirtualFrameServer(const VirtualFrameServer&) = delete;
  VirtualFrameServer& operator=(const VirtualFrameServer&) = delete;

  // Starts serving on `path` (a stale socket file there is replaced); false with *error set
  // when the path does not fit a socket address, cannot be bound, or is served already by
  // another server (a lock file PATH.lock beside the socket, held while it is served).
  bool Start(const std::string& path, std::string* error);
  // Closes every connection and the socket, and removes the socket file.
  void Stop();

  bool Listening() const;
  int ClientCount() const;

 private:
  class Relay;
  struct Client {
    int fd = -1;
    std::uint64_t plugId = 0;
  };

  // With mutex_ held.
  bool ListenLocked(std::string* error);
  void CloseAllLocked();
  void ReleasePathLocked();
  void OnBusChange(bool present, const HidDeviceEntry& entry);
  void OnReport(const Report& report);
  void Run();
  void Wake();

  std::shared_ptr<VirtualFrame> frame_;
  std::unique_ptr<Relay> relay_;

  mutable std::mutex mutex_;
  std::string path_;
  int lockFd_ = -1;  // the lock on PATH.lock while serving
  int listenFd_ = -1;
  std::vector<Client> clients_;
  HidDeviceEntry entry_;
  std::uint64_t plugId_ = 0;
  int requester_ = -1;  // the client whose request the frame answers now
  bool running_ = false;
  std::string listenError_;

  int wakeFd_ = -1;  // eventfd: wakes the poll loop when the fd set changes or on Stop
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ostrel::vf
