// An extraction for tests: notes what each frame handed it and returns the touches it is
// given.
#pragma once

#include <vector>

#include "simulation/touch_extraction.h"

namespace ostrel::testing {

class FakeExtraction final : public TouchExtraction {
 public:
  struct Call {
    int blockedX = 0;
    int blockedY = 0;
    int hints = 0;
  };

  bool Locates() const override { return true; }
  void Reset() override { ++resets; }
  void Extract(const ExtractionInput& in, ExtractionOutput& out) override {
    calls.push_back({in.blocked.BlockedCount(kScanX), in.blocked.BlockedCount(kScanY),
                     static_cast<int>(in.hints.size())});
    in.blocked.ClearMarks();
    out.count = static_cast<int>(touches.size());
    for (std::size_t i = 0; i < touches.size(); ++i) {
      out.touches[i] = touches[i];
      out.outlines[i].count = 4;
    }
  }

  std::vector<Call> calls;
  std::vector<TouchRecord> touches;
  int resets = 0;
};

}  // namespace ostrel::testing
