// A scripted frame that keeps a calibration, for tests of the calibration operations, runs and
// pages: it answers FD A1 (method, read, write, store, reset), the lamp totals, rotation,
// reverse and touch mode, and the two requests around a calibration view, and records what was
// asked. Requests it is told to refuse get "not done"; requests it is told to drop get nothing.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "calibration/records.h"
#include "support/link_fixture.h"

namespace ostrel::testing {

struct CalFrameState {
  int mode = CAL_MODE_TWO_POINT;
  TwoPointCal two{0x10, 0x20, 0xFF0, 0xFE0, {}};
  NinePointCal nine;
  TwoPointCal storedTwo{0x10, 0x20, 0xFF0, 0xFE0, {}};
  NinePointCal storedNine;
  TwoPointCal factoryTwo{0x11, 0x22, 0xF00, 0xE00, {}};
  NinePointCal factoryNine;
  int stores = 0;
  int resets = 0;
  int xLamps = 160;
  int yLamps = 90;
  int rotation = 0;
  int reverse = 0;
  int touchMode = 3;
  int touchLock = 0;
};

class CalFrame {
 public:
  // What to do with a request: answer it, answer "not done", or send nothing.
  enum class Fate { kAnswer, kRefuse, kDrop };

  LinkFixture link;
  CalFrameState state;
  std::function<Fate(const Report&)> fate;

  CalFrame() {
    for (int k = 0; k < 9; ++k) {
      state.nine.points[k] = {100 * k + 1, 200 * k + 2};
      state.factoryNine.points[k] = {50 * k + 5, 60 * k + 6};
    }
    state.storedNine = state.nine;
    link.Respond([this](const Report& q) { return Answer(q); });
  }

  CTouchDevice& Device() { return *link.device; }
  std::vector<Report> Written() const { return link.transport->Written(); }
  void ClearWritten() { link.transport->ClearWritten(); }
  // The written requests as (group, sub-command) pairs, for checks of a sequence.
  std::vector<std::pair<int, int>> Sequence() const {
    std::vector<std::pair<int, int>> out;
    for (const Report& r : Written()) out.emplace_back(r[1], r[2]);
    return out;
  }
  CalFrameState Snapshot() {
    const std::lock_guard lock(mutex_);
    return state;
  }
  template <typename F>
  void Change(F&& f) {
    const std::lock_guard lock(mutex_);
    f(state);
  }

 private:
  static int Be16(const Report& r, std::size_t at) { return (r[at] << 8) | r[at + 1]; }
  static void PutBe16(Report& r, std::size_t at, int v) {
    r[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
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
    CalFrameState& s = state;
    if (q[1] == 0xA1) {
      switch (q[2]) {
        case 0x01:
          if (q[3] == 1) {
            s.two.x1 = Be16(q, 6);
            s.two.y1 = Be16(q, 8);
            s.two.x2 = Be16(q, 14);
            s.two.y2 = Be16(q, 16);
          } else if (q[3] == 2) {
            for (std::size_t k = 0; k < 9; ++k) {
              s.nine.points[k] = {Be16(q, 6 + 4 * k), Be16(q, 8 + 4 * k)};
            }
          }
          break;
        case 0x02:
          ++s.stores;
          if (q[3] == 1) s.storedTwo = s.two;
          if (q[3] == 2) s.storedNine = s.nine;
          break;
        case 0x03:
          r[3] = q[3];  // the record names its method
          if (q[3] == 1) {
            const int corners[8] = {s.two.x1, s.two.y1, s.two.x2, s.two.y1,
                                    s.two.x2, s.two.y2, s.two.x1, s.two.y2};
            for (std::size_t i = 0; i < 8; ++i) PutBe16(r, 6 + 2 * i, corners[i]);
          } else {
            for (std::size_t k = 0; k < 9; ++k) {
              PutBe16(r, 6 + 4 * k, s.nine.points[k].x);
              PutBe16(r, 8 + 4 * k, s.nine.points[k].y);
            }
          }
          break;
        case 0x04:
          ++s.resets;
          s.two = s.factoryTwo;
          s.nine = s.factoryNine;
          break;
        case 0x05:
          r[5] = static_cast<std::uint8_t>(s.mode);
          break;
        case 0x06:
          s.mode = q[5];
          break;
        default:
          break;
      }
    } else if (q[1] == 0xA5 && q[2] == 0x00) {
      r[6] = static_cast<std::uint8_t>(s.xLamps & 0xFF);
      r[7] = static_cast<std::uint8_t>(s.xLamps >> 8);
      r[8] = static_cast<std::uint8_t>(s.yLamps & 0xFF);
      r[9] = static_cast<std::uint8_t>(s.yLamps >> 8);
    } else if (q[1] == 0xA7 && q[2] == 0x02) {
      r[5] = static_cast<std::uint8_t>(s.rotation);
    } else if (q[1] == 0xA7 && q[2] == 0x04) {
      r[5] = static_cast<std::uint8_t>(s.reverse);
    } else if (q[1] == 0xA4 && q[2] == 0x04) {
      r[5] = static_cast<std::uint8_t>(s.touchMode);
    } else if (q[1] == 0xA4 && q[2] == 0x00) {
      s.touchMode = q[5];
      s.touchLock = q[6];
    }
    return {r};
  }

  std::mutex mutex_;
};

}  // namespace ostrel::testing
