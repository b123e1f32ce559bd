#include <cstddef>

#include "link/device_info.h"

namespace ostrel {

namespace {

constexpr std::size_t kLayoutStart = 16;
constexpr std::size_t kLast = kReportSize - 1;

int LettersBoard(std::uint8_t c) {
  switch (c) {
    case 'A':
      return 64;
    case 'B':
      return 32;
    case 'C':
      return 48;
    case 'D':
      return 56;
    case 'E':
      return 24;
    case 'F':
      return 40;
    default:
      return 0;
  }
}

bool IsDigit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Parses one list from `pos` up to its NUL; returns the position of that NUL, or a position
// past the report when the text ran to its end.
std::size_t ParseList(const Report& r, std::size_t pos, std::vector<int>& boards) {
  while (pos <= kLast && r[pos] != 0) {
    if (int lamps = LettersBoard(r[pos]); lamps != 0) {
      boards.push_back(lamps);
      ++pos;
      continue;
    }
    if (pos + 1 > kLast) return kReportSize;  // the second digit would lie past the report
    const std::uint8_t hi = r[pos];
    const std::uint8_t lo = r[pos + 1];
    if (lo == 0) {
      // A lone character before the terminator: not a board, and the NUL still ends the list.
      ++pos;
      continue;
    }
    // Only two decimal digits make a lamp count; anything else would give a nonsense board.
    if (IsDigit(hi) && IsDigit(lo)) boards.push_back((hi - '0') * 10 + (lo - '0'));
    pos += 2;
  }
  return pos;
}

}  // namespace

void ParseBoardLayout(const Report& reply, std::vector<int>& xBoards, std::vector<int>& yBoards) {
  xBoards.clear();
  yBoards.clear();
  if (reply[kLayoutStart] == 0) return;  // no layout at all, whatever follows
  std::size_t pos = ParseList(reply, kLayoutStart, xBoards);
  if (pos >= kLast) return;  // no room for a Y list after the X list's NUL
  ++pos;
  if (reply[pos] != 0) ParseList(reply, pos, yBoards);
}

}  // namespace ostrel
