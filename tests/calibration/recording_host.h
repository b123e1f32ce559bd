// A calibration view host for tests: answers the closing question from a list and counts the
// questions and closes, keeping how the last view closed.
#pragma once

#include <deque>

#include "calibration/cal_view.h"

namespace ostrel::testing {

struct RecordingHost : CalViewHost {
  std::deque<int> answers;  // kSaveYes when empty
  int asked = 0;
  int closed = 0;
  CalRunEnd lastEnd;
  int orientation = 0;

  int AskSaveCalData() override {
    ++asked;
    if (answers.empty()) return kSaveYes;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void ViewClosed(const CalRunEnd& end) override {
    ++closed;
    lastEnd = end;
  }
  int DisplayOrientation() override { return orientation; }
};

// Ticks until the finger has rested 800 ms: the next tick acts.
template <typename Run>
void RestUntilSteady(Run& run) {
  for (int i = 0; i < kCalStableMs / kCalTickMs; ++i) run.Tick();
}

}  // namespace ostrel::testing
