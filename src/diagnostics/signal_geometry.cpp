// Geometry of the signal views, their labels, the hovered lamp and its pair label.
#include <algorithm>
#include <cstdio>

#include "diagnostics/scan_shared_state.h"
#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "platform/ui_text.h"

namespace ostrel {

namespace {

constexpr float kPerSignalUnit = 0.00390625f;  // 1/256: a signal of 256 fills the space
constexpr int kNewReferenceVersion = 4100;
constexpr int kBoardListVersion = 4110;
constexpr int kHalvedShowAllVersion = 4300;
constexpr int kLampQueryFirstVersion = 4400;
constexpr int kLampQueryEndVersion = 4500;
constexpr std::uint8_t kSubLampNumber = 0x02;
constexpr int kLegacyBoardLamps = 64;

struct References {
  double q[3];
  const char* label[3];
};
constexpr References kOldReferences{{1.25, 1.666667, 3.125}, {"200", "150", "80"}};
constexpr References kNewReferences{{1.25, 2.4, 5.9}, {"200", "100", "40"}};

// Each line lies c / q pixels above its baseline, truncated. Height 400 gives xBase 191 and c 184,
// so q 1.25 puts refLine[0] at 190 - 147.2, which is 42. Slots 0–2 are the X chart's and 3–5 the Y
// chart's, and both charts share the three labels.
void SetReferences(ScanGeometry& g, const References& refs) {
  const int c = g.xBase - 7;
  const int d = g.xBase - 1;
  const int e = g.yBase - 1;
  for (std::size_t k = 0; k < 3; ++k) {
    g.refLine[k] = static_cast<int>(d - c / refs.q[k]);
    g.refLine[k + 3] = static_cast<int>(e - c / refs.q[k]);
    g.refLabel[k] = refs.label[k];
  }
}

// Every count is followed by "+", so {32, 32} gives "32+32+" and the caller drops the last one.
std::string CountsText(const std::vector<int>& boards) {
  std::string s;
  for (int n : boards) s += std::to_string(n) + "+";
  return s;
}

// "[X:" counts "·Y:" counts "]", each list with its trailing character removed.
std::string LayoutText(const DeviceInfo& info) {
  std::string s = "[X:" + CountsText(info.xBoards);
  s.pop_back();
  s += "·Y:" + CountsText(info.yBoards);
  s.pop_back();
  return s + "]";
}

// Ceiling of p / 64 for any sign of p.
int CeilDiv64(int p) {
  // A negative p truncates toward zero, which is its ceiling: 64 gives 1, 65 gives 2, 0 gives 0
  // and -65 gives -1.
  return p >= 0 ? (p + kLegacyBoardLamps - 1) / kLegacyBoardLamps : -((-p) / kLegacyBoardLamps);
}

// Each number is padded to two digits, so 3 becomes "03"; wider numbers keep all their digits.
std::string PairText(int senderBoard, int senderLamp, int receiverBoard, int receiverLamp) {
  const auto two = [](int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return std::string(buf);
  };
  return TrFormat(OSTREL_TR("ostrel", "S(Baord%1-%2)->R(Board%3-%4)"),
                  {two(senderBoard), two(senderLamp), two(receiverBoard), two(receiverLamp)});
}

}  // namespace

// An axis whose cell size is not positive keeps CheckMargins' own default margin.
CheckMargins DeviceCheckMargins(const ScanGeometry& g) {
  CheckMargins m;
  if (g.cellWidth > 0) m.x = g.marginX;
  if (g.cellHeight > 0) m.y = g.marginY;
  return m;
}

std::string BoardLayoutText(const DeviceInfo& info) {
  return LayoutText(info);
}

std::string InfoLabelText(const DeviceInfo& info) {
  return info.modelText + "|" + info.versionText + "|" + info.checksumText + "|" +
         info.maxPointsText + "    " + LayoutText(info);
}

// The X baseline sits 9 px above the middle and the Y baseline 29 px above the bottom. Height 400
// gives xBase 191, yBase 371 and scale 0.71875. The old references hold until FitChart knows the
// firmware.
void SignalScan::SetupBarChart(int width, int height) {
  std::lock_guard lock(geometryMutex_);
  ScanGeometry& g = geometry_;
  g.width = width;
  g.height = height;
  g.xBase = height / 2 - 9;
  g.yBase = height - 29;
  g.scale = static_cast<float>(g.xBase - 7) * kPerSignalUnit;
  SetReferences(g, kOldReferences);
}

int SignalScan::SetupDeviceCheck(int screenWidth, int screenHeight) {
  // A failed ShowAll returns its code before the geometry is touched.
  if (int r = ApplyShowAll(); r != kOk) return r;
  const auto info = DiagnosticsDeviceInfo();
  std::lock_guard lock(geometryMutex_);
  ScanGeometry& g = geometry_;
  g.width = screenWidth;
  g.height = screenHeight;
  // The lamps share the screen less 200 px, and the rest is split into two margins: 1920 px with
  // 80 lamps gives cells of 21 and a margin of 120. With no lamps the cell size stays as it was
  // and the margin is half the screen.
  if (info->xLampCount > 0) g.cellWidth = std::max(0, (screenWidth - 200) / info->xLampCount);
  g.marginX = (screenWidth - info->xLampCount * g.cellWidth) / 2;
  if (info->yLampCount > 0) {
    g.cellHeight = std::max(0, (screenHeight - 200) / info->yLampCount);
  }
  g.marginY = (screenHeight - info->yLampCount * g.cellHeight) / 2;
  g.scale = static_cast<float>(std::min(g.marginX, g.marginY)) * kPerSignalUnit;
  return kOk;
}

ScanGeometry SignalScan::Geometry() const {
  std::lock_guard lock(geometryMutex_);
  return geometry_;
}

void SignalScan::FitChart(const DeviceInfo& info) {
  std::lock_guard lock(geometryMutex_);
  ScanGeometry& g = geometry_;
  const int most = std::max(info.xLampCount, info.yLampCount);
  // The bars share the width less 30 among the lamps of the longer axis: 1000 px with 120 lamps
  // gives 8, and no lamps gives 1.
  g.barWidth = most > 0 ? std::max(0, (g.width - 30) / most) : 1;
  SetReferences(g, VersionNumber(info) >= kNewReferenceVersion ? kNewReferences : kOldReferences);
  g.infoLabel = InfoLabelText(info);
}

void SignalScan::StartScan() {
  FitChart(*DiagnosticsDeviceInfo());
  running = 1;
  clearVerdictRequest = 1;
}

void SignalScan::FollowFrameSwap() {
  // The home page reads a frame that is plugged in; the diagnostics' copy is only read at the
  // start. A chart left running while one frame was swapped for another would otherwise draw
  // the new lamps at the old frame's bar width (past the chart's end for a larger frame) under
  // the old frame's name.
  const DeviceInfo now = device_.Info();
  // A frame that reports no X lamps counts as unplugged, so the chart keeps the last frame.
  if (now.xLampCount <= 0 || now == *DiagnosticsDeviceInfo()) return;
  SetDiagnosticsDeviceInfo(now);
  FitChart(now);
}

void SignalScan::MouseMove(int x, int y) {
  if (InspectMode() == 0) return;
  const auto info = DiagnosticsDeviceInfo();
  const ScanGeometry g = Geometry();
  if (g.barWidth <= 0) return;
  // Cleared first, so leaving both bands ends the hover. Lamps count from 1 starting at x = 2: a
  // bar width of 8 with x = 18 gives lamp 3.
  hoverLamp = 0;
  if (x <= 2) return;
  const int lamp = (x - 2) / g.barWidth + 1;
  if (g.barWidth * info->xLampCount >= x && y > 60 && y < g.xBase) {
    hoverAxis = kAxisX;
    hoverLamp = lamp;
  }
  if (g.barWidth * info->yLampCount >= x && y > g.xBase + 80 && y < g.yBase) {
    hoverAxis = kAxisY;
    hoverLamp = lamp;
  }
}

void SignalScan::RightDoubleClick() {
  InspectMode() = InspectMode() == 0 ? 1 : 0;
  hoverLamp = 0;
}

std::string SignalScan::PairLabel() const {
  const int hovered = hoverLamp;
  const int axis = hoverAxis;
  if (hovered == 0 || running == 0) return {};
  const auto info = DiagnosticsDeviceInfo();
  const int version = VersionNumber(*info);
  int n = hovered;
  // Firmware from 4400 up to 4499 asks the frame, sending the axis and the 0-based lamp low byte
  // first, and reads bytes 5–6 of the answer low byte first; a failed request gives no label.
  // ShowAll on 4300 and later halves the number instead, so 7 becomes 4.
  if (version >= kLampQueryFirstVersion && version < kLampQueryEndVersion) {
    Report q = BuildRequest(kAppTarget, kGroupLamps, kSubLampNumber);
    q[5] = static_cast<std::uint8_t>(axis);
    q[6] = static_cast<std::uint8_t>((hovered - 1) & 0xFF);
    q[7] = static_cast<std::uint8_t>(((hovered - 1) >> 8) & 0xFF);
    Report r{};
    if (device_.Request(q, r, kCommandTimeoutMs) != kOk) return {};
    n = r[5] | (r[6] << 8);
  } else if (showAll != 0 && version >= kHalvedShowAllVersion) {
    n = (n + 1) / 2;
  }
  // Checked after the request as well, so no label is returned if inspect mode went off in the
  // meantime.
  if (InspectMode() == 0) return {};
  if (version >= kBoardListVersion) {
    const LampPosition p = LocateLamp(*info, axis, n);
    return PairText(p.board, p.lamp, p.board, p.lamp);
  }
  // Older firmware: boards of 64 lamps, on the raw hovered number.
  const int m = CeilDiv64(hovered);
  // Example: hovered lamp 70 gives board 2, lamp 6.
  const int l = hovered - kLegacyBoardLamps * (m - 1);
  const int mode = ProcessScanSelection().mode;
  if (mode == kModeMiddle) return PairText(m, l, m, l);
  // Forward-2 and Behind-2 shift the receiver by the axis's count of values equal to 2. With 3 of
  // them, lamp 70 forward pairs with 73, which is board 2, lamp 9. Any other mode gives no label.
  if (mode != kModeForward2 && mode != kModeBehind2) return {};
  const LampValues& v = values[axis == kAxisX ? kAxisX : kAxisY];
  const int t = static_cast<int>(std::count(v.begin(), v.end(), 2));
  const int base = kLegacyBoardLamps * (m - 1) + l;
  const int p = mode == kModeForward2 ? base + t : base - t;
  const int board = CeilDiv64(p);
  return PairText(m, l, board, p - kLegacyBoardLamps * (board - 1));
}

}  // namespace ostrel
