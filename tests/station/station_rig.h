// The station engine on a virtual production line, driven from the test's thread: steps run
// as the engine asks for them, and between them the frame's manual clock and the engine's time
// move on together, so a whole shift takes little time and nothing depends on the machine.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/board_record.h"
#include "station/board_steps.h"
#include "station/station_engine.h"
#include "support/virtual_rig.h"

namespace ostrel::station::test {

class LineHost : public StationHost {
 public:
  std::optional<StepRequest> pending;
  std::vector<records::BoardRecord> records;
  std::vector<std::string> said;
  std::deque<std::string> labels;  // answers to AskSerial
  std::atomic<bool> cancel{false};
  bool failWrites = false;

  void RunStep(const StepRequest& r) override { pending = r; }
  void CancelStep() override { cancel = true; }
  void AskSerial(std::int64_t) override { asked = true; }
  bool WriteRecord(const records::BoardRecord& r, std::string* error) override {
    if (failWrites) {
      *error = "disk full";
      return false;
    }
    records.push_back(r);
    return true;
  }
  void Say(const std::string& line) override { said.push_back(line); }
  void Changed() override {}

  bool asked = false;
};

struct Line {
  testing::VirtualRig rig;
  LineHost host;
  StationEngine engine;
  BoardSteps steps;
  Moment now{std::chrono::steady_clock::now(), 1714558500000};
  std::chrono::milliseconds tick{10};
  // Runs before each step (a test's hand on the line).
  std::function<void(const StepRequest&)> beforeStep;

  Line(const vf::FrameProfile& profile, StationSettings settings, const std::string& image)
      : rig(profile, ManualOptions()),
        engine(std::move(settings), host),
        steps(*rig.device, *rig.loader, image) {}

  static vf::FrameOptions ManualOptions() {
    vf::FrameOptions o;
    o.manualClock = true;
    o.manualTouchClock = true;
    return o;
  }

  void Advance(std::chrono::milliseconds by) {
    rig.frame->AdvanceClock(by);
    now.steady += by;
    now.wallMs += by.count();
  }

  // Runs until the engine stops or `limit` of line time passed; false at the limit.
  bool RunUntilStopped(std::chrono::milliseconds limit = std::chrono::minutes(10)) {
    engine.Start(now);
    const auto end = now.steady + limit;
    while (!engine.Stopped() && now.steady < end) {
      if (host.pending) {
        const StepRequest r = *host.pending;
        host.pending.reset();
        if (beforeStep) beforeStep(r);
        const StepOutcome o = steps.Run(r, host.cancel);
        engine.StepDone(o, now);
      } else if (host.asked && !host.labels.empty()) {
        host.asked = false;
        const std::string label = host.labels.front();
        host.labels.pop_front();
        engine.SerialEntered(label, now);
      } else {
        Advance(tick);
        engine.Tick(now);
      }
    }
    return engine.Stopped();
  }
};

}  // namespace ostrel::station::test
