// What a shift's records add up to: boards, passed, failed, yield, boards per hour, the
// failures counted by step and cause, and the lamp ranges that fail most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/board_record.h"

namespace ostrel::records {

struct FailureCount {
  std::string step;
  std::string reason;
  std::int64_t boards = 0;
};

struct LampRangeCount {
  LampRange range;  // firstLamp/lastLamp as first seen
  std::int64_t boards = 0;
};

struct Summary {
  std::int64_t boards = 0;
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t abandoned = 0;
  double yieldPercent = 0.0;   // passed of the boards that were finished (passed + failed)
  double boardsPerHour = 0.0;  // over the time from the first board's start to the last's end
  std::vector<FailureCount> failures;      // most first, then by step and reason
  std::vector<LampRangeCount> lampRanges;  // most first
};

Summary Summarise(const std::vector<BoardRecord>& records);

}  // namespace ostrel::records
