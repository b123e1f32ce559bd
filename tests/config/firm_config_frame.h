// A scripted frame that keeps a firmware configuration, for byte-exact tests of the
// configuration reads and writes and of the page: it answers the identity, model, lamp and
// edge queries, the configuration support, point count, layout, edge and model writes, the
// settings and the calibration, and records every request. Requests it is told to refuse get
// "not done"; requests it is told to drop get nothing.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/link_fixture.h"

namespace ostrel::testing {

struct ConfigFrameState {
  int support = 1;
  bool supportMarker = true;
  bool pointExtension = true;
  int points = 10;
  int maxPoints = 20;
  int identityPoints = 6;  // FD A3 0x00 byte 11
  std::string model = "OS-4401";
  std::uint8_t versionHigh = 0x44;
  std::uint8_t versionLow = 0x01;
  int vendor = 0x1101;
  int product = 0x0001;
  int xLamps = 160;
  int yLamps = 96;
  std::vector<std::uint8_t> layout{'A', 'A', 'B', 0, 'C', 'C', 0};
  bool extendedLayout = false;
  std::array<int, 4> cuts{1, 2, 3, 4};  // X start, X end, Y start, Y end
  std::array<int, 2> mangs{5, 6};       // X, Y
  std::array<int, 4> corners{300, 301, 302, 0x1234};
  int rotation = 2;
  int reverse = 1;
  int uartMode = 1;
  int calMode = 2;
  std::array<int, 4> two{0x1f4, 0x20, 0xff0, 0xfe0};  // x1, y1, x2, y2
  std::array<int, 18> nine{};
  bool refuseLamps = false;  // the layout write answers byte 5 = 1
  bool refuseCuts = false;   // the edge write answers byte 5 = 1
};

class ConfigFrame {
 public:
  enum class Fate { kAnswer, kRefuse, kDrop };

  LinkFixture link;
  ConfigFrameState state;
  std::function<Fate(const Report&)> fate;

  ConfigFrame() {
    for (int k = 0; k < 18; ++k) state.nine[k] = 0x100 + 0x11 * k;
    link.Respond([this](const Report& q) { return Answer(q); });
  }

  CTouchDevice& Device() { return *link.device; }
  std::vector<Report> Written() const { return link.transport->Written(); }
  void ClearWritten() { link.transport->ClearWritten(); }
  // The written requests as (group, sub-command) pairs.
  std::vector<std::pair<int, int>> Sequence() const {
    std::vector<std::pair<int, int>> out;
    for (const Report& r : Written()) out.emplace_back(r[1], r[2]);
    return out;
  }
  // The last written request of this group and sub-command (a zero report when none).
  Report LastOf(int group, int sub) const {
    Report found{};
    for (const Report& r : Written()) {
      if (r[1] == group && r[2] == sub) found = r;
    }
    return found;
  }
  template <typename F>
  void Change(F&& f) {
    const std::lock_guard lock(mutex_);
    f(state);
  }

 private:
  static void PutBe16(Report& r, std::size_t at, int v) {
    r[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
  }
  static void PutLe16(Report& r, std::size_t at, int v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  static void PutMarker(Report& r, std::size_t at, int pairs) {
    for (int i = 0; i < pairs; ++i) {
      r[at + 2 * i] = 0xAA;
      r[at + 2 * i + 1] = 0x55;
    }
  }

  std::vector<Report> Answer(const Report& q) {
    const Fate f = fate ? fate(q) : Fate::kAnswer;
    if (f == Fate::kDrop) return {};
    Report r = DoneReply(q);
    if (f == Fate::kRefuse) {
      r[2] = 0x02;
      return {r};
    }
    const std::lock_guard lock(mutex_);
    ConfigFrameState& s = state;
    const int key = (q[1] << 8) | q[2];
    switch (key) {
      case 0xA300:
        r[8] = 0x34;
        r[9] = 0x12;
        r[11] = static_cast<std::uint8_t>(s.identityPoints);
        r[18] = static_cast<std::uint8_t>(s.vendor >> 8);
        r[19] = static_cast<std::uint8_t>(s.vendor & 0xFF);
        r[20] = static_cast<std::uint8_t>(s.product & 0xFF);
        r[21] = static_cast<std::uint8_t>(s.product >> 8);
        r[22] = s.versionLow;
        r[23] = s.versionHigh;
        break;
      case 0xA301:
        r[3] = static_cast<std::uint8_t>(s.model.size());
        for (std::size_t i = 0; i < s.model.size(); ++i) r[5 + i] = s.model[i];
        break;
      case 0xA306:
        s.model.assign(q.begin() + 4, q.begin() + 4 + q[3]);
        break;
      case 0xA307:
        r[5] = s.refuseLamps ? 1 : 0;
        break;
      case 0xA500:
        PutLe16(r, 6, s.xLamps);
        PutLe16(r, 8, s.yLamps);
        for (std::size_t i = 0; i < s.layout.size() && 16 + i < 46; ++i) r[16 + i] = s.layout[i];
        if (s.extendedLayout) PutMarker(r, 46, 1);
        break;
      case 0xA801:
        r[5] = static_cast<std::uint8_t>(s.support);
        if (s.supportMarker) PutMarker(r, 6, 1);
        break;
      case 0xA802:
        r[5] = static_cast<std::uint8_t>(s.points);
        if (s.pointExtension) PutMarker(r, 6, 2);
        break;
      case 0xA803:
        if (q[5] <= s.maxPoints) {
          s.points = q[5];
          PutMarker(r, 6, 2);
        } else {
          r[5] = static_cast<std::uint8_t>(s.maxPoints);
        }
        break;
      case 0xA810:
        r[6] = static_cast<std::uint8_t>(s.mangs[0]);
        r[8] = static_cast<std::uint8_t>(s.mangs[1]);
        for (std::size_t i = 0; i < 4; ++i) r[13 + i] = static_cast<std::uint8_t>(s.cuts[i]);
        for (std::size_t i = 0; i < 4; ++i) PutLe16(r, 17 + 2 * i, s.corners[i]);
        break;
      case 0xA811:
        r[5] = s.refuseCuts ? 1 : 0;
        break;
      case 0xA702:
        r[5] = static_cast<std::uint8_t>(s.rotation);
        break;
      case 0xA704:
        r[5] = static_cast<std::uint8_t>(s.reverse);
        break;
      case 0xA417:
        r[5] = static_cast<std::uint8_t>(s.uartMode);
        break;
      case 0xA105:
        r[5] = static_cast<std::uint8_t>(s.calMode);
        break;
      case 0xA103:
        r[3] = q[3];  // the record names its method
        if (q[3] == 1) {
          const int corners[8] = {s.two[0], s.two[1], s.two[2], s.two[1],
                                  s.two[2], s.two[3], s.two[0], s.two[3]};
          for (std::size_t i = 0; i < 8; ++i) PutBe16(r, 6 + 2 * i, corners[i]);
        } else {
          for (std::size_t k = 0; k < 18; ++k) PutBe16(r, 6 + 2 * k, s.nine[k]);
        }
        break;
      default:
        break;
    }
    return {r};
  }

  std::mutex mutex_;
};

}  // namespace ostrel::testing
