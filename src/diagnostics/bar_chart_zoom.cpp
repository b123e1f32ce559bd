/*
 * Decides what a double-click on the embedded chart does, and hands the scan over: PauseForZoom
 * clears the run flags and the verdict, and ResumeAfterZoom restarts the scan only once ShowAll
 * succeeds.
 */
#include "diagnostics/bar_chart_zoom.h"

#include "diagnostics/scan_shared_state.h"
#include "diagnostics/signal_scan.h"
#include "link/errors.h"

namespace ostrel {

namespace {
// The X edge triple at the top right of the 854-pixel chart.
bool OverEdgeTriple(int x, int y) {
  // Both bounds are strict: (800, 20) is over the triple, but (800, 40) and (764, 20) are not.
  return x > 764 && y > 10 && y < 40;
}
}  // namespace

ChartDoubleClick OnChartDoubleClick(SignalScan& scan, int x, int y) {
  if (OverEdgeTriple(x, y)) {
    scan.ApplyShowAll();
    return ChartDoubleClick::kRefreshInfo;
  }
  return scan.running.load() != 0 ? ChartDoubleClick::kZoom : ChartDoubleClick::kNothing;
}

void PauseForZoom(SignalScan& scan) {
  scan.running = 0;
  scan.ledOnRequest = 1;
  scan.started = 0;
  ProcessSignalVerdict().SetCode(kVerdictNone);
}

bool ResumeAfterZoom(SignalScan& scan) {
  if (scan.ApplyShowAll() != kOk) {
    detail::NotifyScanFailed();
    return false;
  }
  scan.StartScan();
  scan.started = 1;
  return true;
}

}  // namespace ostrel
