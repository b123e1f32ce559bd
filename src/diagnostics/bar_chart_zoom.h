// What a left double-click on the embedded bar chart does: over the X edge triple it only
// refreshes the device information; on a running chart it hands the scan over to the
// full-screen chart and takes it back afterwards.
#pragma once

namespace ostrel {

class SignalScan;

enum class ChartDoubleClick { kNothing, kRefreshInfo, kZoom };

// Decides, and for kRefreshInfo refreshes (ApplyShowAll). Nothing is changed for kZoom yet.
ChartDoubleClick OnChartDoubleClick(SignalScan& scan, int x, int y);

// Before the full-screen chart opens: this chart stops as a Stop would.
void PauseForZoom(SignalScan& scan);
// After it closed: the chart scans again when the frame answers. When it does not, the chart
// stays stopped and the scan-failure callback stops the panel, as a failed cycle does. False
// then.
bool ResumeAfterZoom(SignalScan& scan);

}  // namespace ostrel
