/*
 * Folds the records into a Summary in one pass. It counts boards by result, counts failures by
 * step and reason, counts lamp ranges by their place on the board, and tracks the earliest start
 * and latest end among records whose times parse. From these it derives the yield and the rate,
 * then sorts both lists with the most boards first.
 */
#include "records/summary.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace ostrel::records {

Summary Summarise(const std::vector<BoardRecord>& records) {
  Summary s;
  std::map<std::pair<std::string, std::string>, std::int64_t> failures;
  // A range is the same range on every board it fails on: axis, side, board, lamps on it.
  std::map<std::tuple<char, char, int, int, int>, LampRangeCount> ranges;
  std::int64_t first = 0, last = 0;
  bool timed = false;
  for (const BoardRecord& r : records) {
    ++s.boards;
    switch (r.result) {
      case BoardResult::kPass:
        ++s.passed;
        break;
      case BoardResult::kFail:
        ++s.failed;
        ++failures[{r.step, r.reason}];
        break;
      case BoardResult::kAbandoned:
        ++s.abandoned;
        break;
    }
    for (const LampRange& l : r.lampRanges) {
      LampRangeCount& c = ranges[{l.axis, l.side, l.board, l.boardFirst, l.boardLast}];
      // The first range seen fills the entry. Later ranges with the same key but other firstLamp
      // or lastLamp values only add to its count.
      if (c.boards == 0) c.range = l;
      ++c.boards;
    }
    // A record with either time unreadable still counts as a board, but not toward the time span.
    const auto start = ParseUtcText(r.startedAt), end = ParseUtcText(r.finishedAt);
    if (start && end) {
      first = timed ? std::min(first, *start) : *start;
      last = timed ? std::max(last, *end) : *end;
      timed = true;
    }
  }
  // Abandoned boards are left out: 8 passed, 2 failed and 5 abandoned give a yield of 80%.
  if (s.passed + s.failed > 0) {
    s.yieldPercent =
        100.0 * static_cast<double>(s.passed) / static_cast<double>(s.passed + s.failed);
  }
  if (timed && last > first) {
    // For example, 120 boards over a span of 7 200 000 give 120 × 3 600 000 / 7 200 000 = 60 per
    // hour.
    s.boardsPerHour = static_cast<double>(s.boards) * 3600000.0 / static_cast<double>(last - first);
  }
  for (const auto& [key, n] : failures) s.failures.push_back({key.first, key.second, n});
  // The map already yields entries ordered by step and then reason. The stable sort keeps that
  // order among equal counts.
  std::stable_sort(
      s.failures.begin(), s.failures.end(),
      [](const FailureCount& a, const FailureCount& b) { return a.boards > b.boards; });
  for (const auto& [key, c] : ranges) s.lampRanges.push_back(c);
  std::stable_sort(
      s.lampRanges.begin(), s.lampRanges.end(),
      [](const LampRangeCount& a, const LampRangeCount& b) { return a.boards > b.boards; });
  return s;
}

}  // namespace ostrel::records
