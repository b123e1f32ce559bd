#include "virtualframe/config_commands.h"

#include <algorithm>
#include <numeric>

#include "virtualframe/replies.h"

namespace ostrel::vf {

namespace {

constexpr std::uint8_t kNotDone = 0x02;
constexpr std::size_t kLayoutAt = 9;
constexpr std::size_t kExtendedLayoutBytes = 40;
constexpr std::size_t kShortLayoutBytes = 20;
constexpr std::size_t kLampReplyLayoutAt = 16;
constexpr std::size_t kLampReplyWordsAt = 48;
constexpr int kMaxMang = 7;
// Cut lamps must leave a sensed area: at least two lamps of each axis stay uncut.
constexpr int kMinUncutLamps = 2;

// Taken as a request, refused for its values: the "out of range" answer the page names.
Report OutOfRange(const Report& q) {
  Report r = Done(q);
  r[5] = 1;
  return r;
}

void PutMarker(Report& r, std::size_t at, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    r[at + 2 * static_cast<std::size_t>(i)] = 0xAA;
    r[at + 2 * static_cast<std::size_t>(i) + 1] = 0x55;
  }
}

std::uint16_t Le16(const Report& q, std::size_t at) {
  return static_cast<std::uint16_t>(q[at] | q[at + 1] << 8);
}

int BoardLamps(const std::string& code) {
  if (code.size() == 2) return (code[0] - '0') * 10 + (code[1] - '0');
  constexpr int kLetterLamps[] = {64, 32, 48, 56, 24, 40};
  return kLetterLamps[code[0] - 'A'];
}

int Sum(const std::vector<std::string>& boards) {
  return std::accumulate(boards.begin(), boards.end(), 0,
                         [](int sum, const std::string& code) { return sum + BoardLamps(code); });
}

// One list of board codes from `at` up to its NUL or the end of the text; false for a byte
// that starts no code.
bool ReadList(const std::uint8_t* text, std::size_t size, std::size_t& at,
              std::vector<std::string>& out) {
  const auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  while (at < size && text[at] != 0) {
    const std::uint8_t c = text[at];
    if (c >= 'A' && c <= 'F') {
      out.emplace_back(1, static_cast<char>(c));
      ++at;
    } else if (digit(c) && at + 1 < size && digit(text[at + 1])) {
      out.emplace_back(reinterpret_cast<const char*>(text + at), 2);
      at += 2;
    } else {
      return false;
    }
  }
  return true;
}

// FD A3 0x07: the lamp totals and the layout text, 40 bytes on a frame with the extended
// layout, else 20.
Report AnswerLayout(ConfigFlash& flash, const FrameProfile& p, const Report& q) {
  const std::size_t size = p.extendedLayout ? kExtendedLayoutBytes : kShortLayoutBytes;
  const std::uint8_t* text = q.data() + kLayoutAt;
  WrittenLayout w;
  w.xLampCount = Le16(q, 5);
  w.yLampCount = Le16(q, 7);
  std::size_t at = 0;
  if (!ReadList(text, size, at, w.xBoards) || at == size) return Reply(q, kNotDone);
  ++at;  // the X list's NUL
  if (!ReadList(text, size, at, w.yBoards)) return Reply(q, kNotDone);

  const std::size_t xSlots = p.extendedLayout ? kExtendedXBoards : kShortXBoards;
  const auto boardOk = [](const std::string& code) {
    const int lamps = BoardLamps(code);
    return lamps > 0 && lamps <= kMaxBoardLamps;
  };
  const bool boards = !w.xBoards.empty() && !w.yBoards.empty() && w.xBoards.size() <= xSlots &&
                      w.yBoards.size() <= kYBoardSlots &&
                      std::all_of(w.xBoards.begin(), w.xBoards.end(), boardOk) &&
                      std::all_of(w.yBoards.begin(), w.yBoards.end(), boardOk);
  if (!boards || Sum(w.xBoards) != w.xLampCount || Sum(w.yBoards) != w.yLampCount) {
    return OutOfRange(q);
  }
  // The frame must be able to report the layout back in its lamp reply.
  FrameProfile next = p;
  next.xBoards = w.xBoards;
  next.yBoards = w.yBoards;
  const std::size_t used = EncodeBoardLayout(next).size();
  const bool words = p.lampInfoWord48 != 0 || p.lampInfoWord50 != 0;
  if (used > LayoutCapacity(p.extendedLayout) ||
      (words && !p.extendedLayout && kLampReplyLayoutAt + used > kLampReplyWordsAt)) {
    return OutOfRange(q);
  }
  flash.layout = std::move(w);
  return Done(q);
}

// FD A8 0x11: cut lamps, magnifications, corner widths. The cuts are checked against the lamps
// the frame will have, so a new layout written just before counts.
Report AnswerEdge(ConfigFlash& flash, const FrameProfile& p, const Report& q) {
  WrittenEdge e;
  e.xCutStart = q[5];
  e.xCutEnd = q[6];
  e.yCutStart = q[7];
  e.yCutEnd = q[8];
  e.xMang = q[9];
  e.yMang = q[10];
  e.xCornerStart = Le16(q, 11);
  e.xCornerEnd = Le16(q, 13);
  e.yCornerStart = Le16(q, 15);
  e.yCornerEnd = Le16(q, 17);
  if (e.xMang > kMaxMang || e.yMang > kMaxMang) return Reply(q, kNotDone);
  const int xLamps = flash.layout ? flash.layout->xLampCount : p.xLampCount;
  const int yLamps = flash.layout ? flash.layout->yLampCount : p.yLampCount;
  if (e.xCutStart + e.xCutEnd + kMinUncutLamps > xLamps ||
      e.yCutStart + e.yCutEnd + kMinUncutLamps > yLamps) {
    return OutOfRange(q);
  }
  flash.edge = e;
  return Done(q);
}

// FD A8 0x02 and 0x03: the point count, known only to firmware with the point-count commands.
Report AnswerPoints(ConfigFlash& flash, const FrameProfile& p, const Report& q) {
  if (!p.pointCountCommands) return Reply(q, kNotDone);
  Report r = Done(q);
  if (q[2] == 0x02) {
    r[5] = p.maxPoints;
    PutMarker(r, 6, 2);
    return r;
  }
  const std::uint8_t wanted = q[5];
  if (wanted == 0 || wanted > p.maxPointCount) {
    r[5] = p.maxPointCount;
    return r;
  }
  flash.points = wanted;
  PutMarker(r, 6, 2);
  return r;
}

void CutFaultsTo(LampConditions& lamps, std::uint16_t xLamps, std::uint16_t yLamps) {
  std::vector<LampFault> kept;
  for (LampFault f : lamps.faults) {
    const std::uint16_t count = f.axis == 0 ? xLamps : yLamps;
    if (f.firstLamp >= count) continue;
    f.lastLamp = std::min<std::uint16_t>(f.lastLamp, static_cast<std::uint16_t>(count - 1));
    kept.push_back(f);
  }
  lamps.faults = std::move(kept);
}

}  // namespace

void ConfigFlash::Boot(FrameProfile& running) {
  if (points) running.maxPoints = *points;
  if (layout) {
    running.xLampCount = layout->xLampCount;
    running.yLampCount = layout->yLampCount;
    running.xBoards = layout->xBoards;
    running.yBoards = layout->yBoards;
    CutFaultsTo(running.lamps, running.xLampCount, running.yLampCount);
  }
  if (edge) {
    EdgeSettings& s = running.edge;
    s.xCutStart = edge->xCutStart;
    s.xCutEnd = edge->xCutEnd;
    s.yCutStart = edge->yCutStart;
    s.yCutEnd = edge->yCutEnd;
    s.xMang = edge->xMang;
    s.yMang = edge->yMang;
    s.xCornerStart = edge->xCornerStart;
    s.xCornerEnd = edge->xCornerEnd;
    s.yCornerStart = edge->yCornerStart;
    s.yCornerEnd = edge->yCornerEnd;
  }
  // The running profile holds them now, and keeps them across later starts.
  points.reset();
  layout.reset();
  edge.reset();
}

std::optional<Report> AnswerConfigCommand(ConfigFlash& flash, const FrameProfile& running,
                                          const Report& q) {
  const bool layoutWrite = q[1] == 0xA3 && q[2] == 0x07;
  const bool systemCommand =
      q[1] == 0xA8 && (q[2] == 0x01 || q[2] == 0x02 || q[2] == 0x03 || q[2] == 0x11);
  if (q[0] != 0xFD || (!layoutWrite && !systemCommand)) return std::nullopt;
  if (running.configSupport == 0) return Reply(q, kNotDone);
  if (layoutWrite) return AnswerLayout(flash, running, q);
  switch (q[2]) {
    case 0x01: {
      Report r = Done(q);
      r[5] = running.configSupport;
      PutMarker(r, 6, 1);
      return r;
    }
    case 0x11:
      return AnswerEdge(flash, running, q);
    default:
      return AnswerPoints(flash, running, q);
  }
}

}  // namespace ostrel::vf
