// The shared records under several threads at once: the reader thread storing verdicts, a
// worker scanning and drawing, the UI thread changing the selection and the geometry.
#include <gtest/gtest.h>

#include <thread>

#include "diagnostics/signal_scan.h"
#include "signal_fixture.h"

namespace ostrel::testing {
namespace {

TEST_F(SignalTest, VerdictReadersNeverSeeHalfOfOneVerdictAndHalfOfAnother) {
  InstallSignalStatusHandler(*link.link);
  ASSERT_TRUE(link.link->FindAndOpen());
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    for (int i = 0; i < 2000; ++i) {
      const auto c = static_cast<std::uint8_t>(i % 7 + 1);
      // firstLamp = 10 x code, lastLamp = firstLamp + 1: a torn read breaks the relation.
      link.transport->Inject(
          MakeReport({0xFD, 0xA6, 0x00, 0, c, 0, 0, 0, static_cast<std::uint8_t>(10 * c), 0,
                      static_cast<std::uint8_t>(10 * c + 1)}));
    }
    done = true;
  });
  int torn = 0;
  while (!done) {
    const SignalVerdict v = ProcessSignalVerdict().Get();
    if (v.code > 0 && (v.firstLamp != 10 * v.code || v.lastLamp != v.firstLamp + 1)) ++torn;
    ProcessSignalVerdict().SetCodeIf(kVerdictPass, kVerdictWeakLamps);
  }
  reporter.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(SignalTest, AWorkerScansWhileTheUiThreadChangesSelectionAndGeometry) {
  UseInfo(SignalInfo(120, 80));
  fake.SetChannel(2, Ramp(120, 10));
  fake.SetChannel(3, Ramp(80, 20));
  fake.SetChannel(0, Ramp(120, 30));
  fake.SetChannel(1, Ramp(80, 40));
  scan.SetupBarChart(854, 584);
  scan.StartScan();
  Select({kModeMiddle, 1, 1, 0, 0, 0});
  std::thread worker([&] {
    while (scan.stopRequested == 0) {
      (void)scan.Geometry();
      (void)scan.PairLabel();
      scan.WeakLampCheck();
      scan.ScanTick();
    }
  });
  for (int i = 0; i < 300; ++i) {
    scan.SetSelection({i % 2 == 0 ? kModeMiddle : kModeForward2, 1, 1, 0, 0, 0});
    scan.StartScan();
    scan.RightDoubleClick();
    scan.MouseMove(50, 100);
    ProcessSignalVerdict().SetCode(kVerdictNone);
  }
  scan.stopRequested = 1;
  worker.join();
  // The last cycles ran in one mode or the other with full axes.
  EXPECT_TRUE(scan.values[kAxisX].empty() || scan.values[kAxisX].size() == 120u);
  EXPECT_EQ(scan.Geometry().barWidth, (854 - 30) / 120);
}

}  // namespace
}  // namespace ostrel::testing
