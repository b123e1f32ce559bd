// A virtual frame whose touch beats run only when the test says so, with a record of the
// touch reports and touch output it sends, and the reading of touch reports that the tool's
// recorded-data reader applies.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_rig.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::vf::testing {

inline FrameProfile Named(const std::string& name) {
  FrameProfile p;
  EXPECT_TRUE(BuiltInProfile(name, p)) << name;
  return p;
}

class TouchRecorder : public FrameListener {
 public:
  void OnReport(const Report& r) override {
    if (r[0] == kTouchReportId) reports.push_back(r);
  }
  void OnBusChange(bool, const HidDeviceEntry&) override {}
  void OnTouchOutput(const TouchOutput& o) override { outputs.push_back(o); }
  void Clear() {
    reports.clear();
    outputs.clear();
  }

  std::vector<Report> reports;
  std::vector<TouchOutput> outputs;
};

struct TouchRig {
  std::shared_ptr<VirtualFrame> frame;
  std::shared_ptr<VirtualTransport> transport;
  TouchRecorder recorder;
  BusRecorder bus;

  explicit TouchRig(const FrameProfile& profile = Named("large")) {
    FrameOptions options;
    options.timings = FastTimings();
    options.manualTouchClock = true;
    frame = std::make_shared<VirtualFrame>(profile, options);
    transport = std::make_shared<VirtualTransport>(frame);
    frame->AddListener(&recorder);
    frame->AddListener(&bus);
  }
  ~TouchRig() {
    frame->RemoveListener(&bus);
    frame->RemoveListener(&recorder);
  }

  // Waits for the application to be back on the bus (after a restart).
  bool WaitApplication() {
    while (auto e = bus.Next()) {
      if (e->present && e->entry.productId != 0xFFFF) return true;
    }
    return false;
  }

  // Runs `n` beats of the touch output.
  void Beats(int n) { ASSERT_TRUE(frame->AdvanceTouchClock(n * Period())); }
  static std::chrono::milliseconds Period() { return FrameOptions{}.touchPeriod; }

  // The glass point whose raw position is (rawX, rawY).
  GlassPoint AtRaw(double rawX, double rawY) const {
    const FrameGeometry g = frame->Geometry();
    return {g.bx1 + rawX / g.RawPerMmX(), g.by1 + rawY / g.RawPerMmY()};
  }

  // Sends a request straight to the frame and returns its reply.
  Report Ask(const Report& request) {
    struct Catch : FrameListener {
      std::optional<Report> reply;
      void OnReport(const Report& r) override {
        if (!reply && r[0] != kTouchReportId) reply = r;
      }
      void OnBusChange(bool, const HidDeviceEntry&) override {}
    } c;
    frame->AddListener(&c);
    EXPECT_TRUE(frame->HandleRequest(request));
    frame->RemoveListener(&c);
    EXPECT_TRUE(c.reply) << "no reply";
    return c.reply.value_or(Report{});
  }
};

struct RecordedPoint {
  int x = -1;
  int y = -1;

  bool operator==(const RecordedPoint&) const = default;
};

inline void PrintTo(const RecordedPoint& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

// The tool's reading of 02 records: a report with contact count c > 0 fills min(c, 6) slots
// from 0; one with count 0 continues it with c − 6 points into slots 6 and up; ten slots.
class TouchRecordReader {
 public:
  void Take(const Report& r) {
    const int c = r[kContactCountByte];
    int first = 0;
    int n = 0;
    if (c > 0) {
      remembered_ = c;
      slots_.fill({});
      n = std::min(c, 6);
    } else {
      first = 6;
      n = remembered_ - 6;
    }
    for (int i = 0; i < n && first + i < 10; ++i) {
      const std::size_t at = 3 + 10 * static_cast<std::size_t>(i);
      slots_[static_cast<std::size_t>(first + i)] = {r[at] | r[at + 1] << 8,
                                                     r[at + 2] | r[at + 3] << 8};
    }
  }
  const std::array<RecordedPoint, 10>& Slots() const { return slots_; }

 private:
  int remembered_ = 0;
  std::array<RecordedPoint, 10> slots_{};
};

}  // namespace ostrel::vf::testing
