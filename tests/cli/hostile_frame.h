// A frame served on a Unix socket by the test itself, for frames no virtual-frame profile can
// be: texts with control characters, absurd lamp counts, lamp reads never answered. It answers
// the device-information queries, ShowAll, InitPower, lamp reads and verdict polls as the
// test's FrameLook says, and counts what it was asked.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "transport/report.h"

namespace ostrel::clitest {

struct FrameLook {
  std::string hello = "hid vendor=0x1101 product=0x0001 release=0x4401 path=hostile";
  std::string model = "OST-T65A";
  std::string buildTime = "2019/06/18 10:20:30";
  std::array<std::uint8_t, 2> version{0x44, 0x01};
  int xLamps = 64;
  int yLamps = 64;
  enum class LampReads { kAnswered, kShort, kNever };
  LampReads lampReads = LampReads::kAnswered;
  int verdict = -1;  // the code a verdict poll gives; -1: none yet
  // After answering this many requests the frame hangs up, and from then on takes every
  // connection without ever sending its hello line; -1: never.
  int hangUpAfter = -1;
};

class HostileFrame {
 public:
  // Serves at `socketPath` until destroyed.
  HostileFrame(std::string socketPath, FrameLook look);
  ~HostileFrame();
  HostileFrame(const HostileFrame&) = delete;
  HostileFrame& operator=(const HostileFrame&) = delete;

  bool Serving() const { return listener_ >= 0; }
  // How many requests of this command and sub-command arrived.
  int Count(std::uint8_t group, std::uint8_t sub) const;
  // Connections taken after the frame hung up.
  int SilentConnections() const;

 private:
  void Loop();
  bool Answer(const Report& request, Report& reply) const;

  std::string path_;
  FrameLook look_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::pair<int, int>, int> counts_;
  int answered_ = 0;
  int silent_ = -1;  // -1 until the frame hangs up
};

}  // namespace ostrel::clitest
