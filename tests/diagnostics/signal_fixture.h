// A scripted frame for the signal tests: it answers scan blocks from per-channel lamp
// values, the verdict poll and the lamp-number query, and completes everything else; the
// scan's sleeps are recorded instead of slept.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "diagnostics/signal_scan.h"
#include "link/errors.h"
#include "support/link_fixture.h"

namespace ostrel::testing {

inline int Le16At(const Report& r, std::size_t at) {
  return r[at] | (r[at + 1] << 8);
}

inline bool IsCommand(const Report& r, std::uint8_t group, std::uint8_t sub) {
  return r[0] == kAppTarget && r[1] == group && r[2] == sub;
}

inline bool IsScanBlock(const Report& r) {
  return IsCommand(r, 0xA5, 0x01);
}

// What a scan-block request asked for.
struct BlockAsk {
  int channel;
  int first;
  int count;
  int scanCode;
  bool operator==(const BlockAsk&) const = default;
};

inline std::vector<BlockAsk> BlockAsks(const std::vector<Report>& written) {
  std::vector<BlockAsk> asks;
  for (const Report& r : written) {
    if (IsScanBlock(r)) asks.push_back({r[5], Le16At(r, 6), Le16At(r, 8), r[10]});
  }
  return asks;
}

inline int CountCommand(const std::vector<Report>& written, std::uint8_t group, std::uint8_t sub) {
  int n = 0;
  for (const Report& r : written) n += IsCommand(r, group, sub) ? 1 : 0;
  return n;
}

struct FakeSignals {
  std::mutex mutex;
  std::map<int, std::vector<int>> channels;  // channel byte -> value per lamp
  int blockStatus = 0x81;
  int badStatusFromBlock = -1;  // the n-th block request (0-based) and later get blockStatus 0x83
  int blocksAnswered = 0;
  Report verdictReply{};    // bytes 4..10 of the poll reply
  int lampNumberReply = 0;  // FD A5 0x02

  void SetChannel(int channel, std::vector<int> v) {
    std::lock_guard lock(mutex);
    channels[channel] = std::move(v);
  }

  std::vector<Report> Answer(const Report& q) {
    std::lock_guard lock(mutex);
    Report r = DoneReply(q);
    if (IsScanBlock(q)) {
      const int index = blocksAnswered++;
      if (badStatusFromBlock >= 0 && index >= badStatusFromBlock) {
        r[2] = 0x83;
        r[5] = 0xA5;  // echoes group and sub-command, so the link takes it as the answer
        r[6] = 0x01;
        return {r};
      }
      r[2] = static_cast<std::uint8_t>(blockStatus);
      const int first = Le16At(q, 6);
      const int n = Le16At(q, 8);
      const std::vector<int>& v = channels[q[5]];
      r[5] = q[5];  // the frame names the block it answers
      r[6] = q[6];
      r[7] = q[7];
      r[8] = static_cast<std::uint8_t>(n);
      for (int i = 0; i < n && 9 + i < 64; ++i) {
        const auto at = static_cast<std::size_t>(first + i);
        r[static_cast<std::size_t>(9 + i)] = static_cast<std::uint8_t>(at < v.size() ? v[at] : 0);
      }
    } else if (IsCommand(q, 0xA6, 0x02)) {
      for (std::size_t i = 4; i <= 10; ++i) r[i] = verdictReply[i];
    } else if (IsCommand(q, 0xA5, 0x02)) {
      r[5] = static_cast<std::uint8_t>(lampNumberReply & 0xFF);
      r[6] = static_cast<std::uint8_t>(lampNumberReply >> 8);
    }
    return {r};
  }
};

inline DeviceInfo SignalInfo(int xLamps, int yLamps, const std::string& version = "4401") {
  DeviceInfo info;
  info.xLampCount = xLamps;
  info.yLampCount = yLamps;
  info.versionText = version;
  info.modelText = "ABC";
  info.signalThreshold = 40;
  info.barThresholdMiddle = 50;
  info.barThresholdOther = 30;
  return info;
}

// Lamp values v0, v0 + 1, ... wrapping at 256.
inline std::vector<int> Ramp(int n, int v0 = 0) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back((v0 + i) % 256);
  return v;
}

class SignalTest : public ::testing::Test {
 protected:
  SignalTest() {
    ResetDiagnosticsState();
    link.Respond([this](const Report& q) { return fake.Answer(q); });
    scan.SetSleep([this](std::chrono::milliseconds ms) {
      sleeps.push_back(static_cast<int>(ms.count()));
      if (onSleep) onSleep(ms);
    });
  }
  ~SignalTest() override { ResetDiagnosticsState(); }

  // The same record in the device's cache (reads) and the diagnostics' copy (drawing).
  void UseInfo(const DeviceInfo& info) {
    link.device->SetInfo(info);
    SetDiagnosticsDeviceInfo(info);
  }
  void Select(const ScanSelection& s) { ProcessScanSelection().Set(s); }
  std::vector<Report> Written() const { return link.transport->Written(); }
  int SleepsOf(int ms) const {
    int n = 0;
    for (int s : sleeps) n += s == ms ? 1 : 0;
    return n;
  }

  FakeSignals fake;
  LinkFixture link;
  SignalScan scan{*link.device};
  std::vector<int> sleeps;
  std::function<void(std::chrono::milliseconds)> onSleep;
};

}  // namespace ostrel::testing
