// SignalScan: the scan logic of one signal view (embedded bar chart, full-screen bar chart,
// device check). The view's worker calls a tick after every drawing; the UI thread only sets
// the atomic flags and the shared selection. Everything here runs without a window.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "diagnostics/scan_selection.h"
#include "diagnostics/signal_verdict.h"
#include "link/device_info.h"
#include "transport/report.h"

namespace ostrel {

class CTouchDevice;

using LampValues = std::vector<int>;

// Called when a scan cycle fails (the main window makes it the panel's Stop). Runs on the
// failing view's worker thread.
using ScanFailedCallback = std::function<void()>;
void SetScanFailedCallback(ScanFailedCallback callback);

// The diagnostics' own copy of the device information, filled by ApplyShowAll and read by
// the drawing and the geometry. Replaced as a whole, so readers hold a consistent record.
std::shared_ptr<const DeviceInfo> DiagnosticsDeviceInfo();
void SetDiagnosticsDeviceInfo(const DeviceInfo& info);

// Puts every process-wide piece of the diagnostics back to its start value: selection,
// verdict, inspect flag, fluctuation window, cadence counters, standard read position, the
// last mode applied, the device information copy and the failure callback.
void ResetDiagnosticsState();

using SleepFunction = std::function<void(std::chrono::milliseconds)>;

// Geometry of the bar chart and the device check, computed at setup and by StartScan.
struct ScanGeometry {
  int width = 0;  // drawing area
  int height = 0;
  int xBase = 0;                 // y of the X graph's baseline
  int yBase = 0;                 // y of the Y graph's baseline
  float scale = 0.0f;            // pixels per signal unit
  int barWidth = 0;              // pixels per lamp
  std::array<int, 6> refLine{};  // X graph's three lines, then the Y graph's
  std::array<std::string, 3> refLabel;
  std::string infoLabel;
  int marginX = 0;  // device check: screen edge to lamp frame
  int marginY = 0;
  int cellWidth = 0;  // device check: pixels per X lamp, per Y lamp
  int cellHeight = 0;
};

// Where the device check's lamps' rectangle lies: the geometry's margins, or, on an axis
// without cells yet (no frame has answered), 100 pixels inside the screen.
inline constexpr int kDeviceCheckFallbackMargin = 100;
struct CheckMargins {
  int x = kDeviceCheckFallbackMargin;
  int y = kDeviceCheckFallbackMargin;
};
CheckMargins DeviceCheckMargins(const ScanGeometry& g);

// "[X:64+64·Y:48]" from the board lists.
std::string BoardLayoutText(const DeviceInfo& info);
// "ABC|4401|1A2B|10    [X:64+64·Y:48]".
std::string InfoLabelText(const DeviceInfo& info);

class SignalScan {
 public:
  static constexpr int kWholeAxis = 4095;
  static constexpr int kBlockLamps = 55;
  static constexpr int kReadPasses = 42;
  static constexpr std::uint32_t kAxisBlockTimeoutMs = 100;
  static constexpr std::uint32_t kSingleBlockTimeoutMs = 50;
  static constexpr std::uint32_t kInitPowerTimeoutMs = 8000;

  // Creating a view clears the shared verdict.
  explicit SignalScan(CTouchDevice& device);
  SignalScan(const SignalScan&) = delete;
  SignalScan& operator=(const SignalScan&) = delete;

  // Replaces the sleeps (3 ms block spacing, 100, 300 and 1000 ms waits). Set before the
  // worker starts.
  void SetSleep(SleepFunction sleep);

  // Request flags: set by the UI thread, consumed by the next tick.
  std::atomic<int> clearVerdictRequest{0};
  std::atomic<int> ledOnRequest{0};
  std::atomic<int> initPowerRequest{0};
  std::atomic<int> ledSetRequest{0};
  std::atomic<int> ledState{0};
  // Run flags.
  std::atomic<int> running{0};
  std::atomic<int> stopRequested{0};
  std::atomic<int> showAll{0};
  std::atomic<int> smoothing{1};
  std::atomic<int> started{1};  // the painted start button shows "pressed" while set
  // Set by a caller whose time is up (ostrel autotest --timeout): whole-axis reads end at
  // their next block, keeping what they read, so no tick outlasts the caller's deadline.
  std::atomic<int> cancelReads{0};
  // Device check: the last cycle could not read the frame (worker writes, drawing reads).
  std::atomic<int> checkFailed{0};
  // Device check: set when it stops; the worker empties its picture (ClearCheck) before it
  // draws again.
  std::atomic<int> clearCheckRequest{0};

  // Arrays per axis, written by the ticks and read by the drawing, both on the worker.
  std::array<LampValues, 2> values;
  std::array<std::array<LampValues, 8>, 2> history;  // slot 7 is the newest
  std::array<LampValues, 2> fluctuation;
  std::array<LampValues, 2> power;
  std::array<LampValues, 2> standard;
  // Device-check edges: bottom and top copy X, right and left copy Y.
  LampValues bottom, top, right, left;

  // The lamp under the mouse: axis 0/1 and lamp from 1 (0 = none). UI thread writes.
  std::atomic<int> hoverAxis{0};
  std::atomic<int> hoverLamp{0};

  // One read pass per block, repeated on link errors up to 42 passes. start = kWholeAxis
  // reads the whole axis into an emptied `out`; any other start reads one block into out
  // from that index on. A wrong reply status ends a pass short without error, and so does
  // cancelReads, checked before every block of a whole axis.
  int ReadSignalBlock(int kind, int axis, int mode, int start, LampValues& out);

  // Copies the selection into the shared one; a mode change empties this view's history
  // (done by the worker before its next smoothing).
  void SetSelection(const ScanSelection& selection);

  // Sends ShowAll (result ignored), then re-reads the device information into the
  // diagnostics' copy and the device's cache. Returns the query's result.
  int ApplyShowAll();

  // Bar width, reference lines and info label from the current information; running = 1,
  // the verdict is cleared on the next tick.
  void StartScan();

  // One cycle of a bar-chart worker and of the device-check worker.
  void ScanTick();
  void CheckTick();
  // Empties the device check's values and edges and forgets a failure (worker).
  void ClearCheck();

  // Host check for too many weak lamps; may turn a pass into code 2.
  void WeakLampCheck() const;

  // The hover text "S(Baord%02d-%02d)->R(Board%02d-%02d)", or empty. May ask the frame for
  // the lamp number (firmware 4400..4499).
  std::string PairLabel() const;

  // Bar-chart geometry for a W x H view (reference lines at the setup divisors).
  void SetupBarChart(int width, int height);
  // Device-check geometry for the screen; runs ApplyShowAll first and changes nothing
  // when it fails (its error is returned).
  int SetupDeviceCheck(int screenWidth, int screenHeight);
  ScanGeometry Geometry() const;

  // Mouse move over a bar chart: recomputes the hovered lamp while inspecting.
  void MouseMove(int x, int y);
  // Right double-click: toggles inspect mode and forgets the hovered lamp.
  void RightDoubleClick();

 private:
  int ReadPass(const Report& request, int lampCount, int start, LampValues& out);
  bool ReadValues();
  void Smooth(int axis, int lampCount, int threshold);
  void FluctuationStep();
  bool ReadPower();
  bool ReadStandard();
  void ClearArrays();
  // Bar width, reference lines and info label of the bar chart for `info`.
  void FitChart(const DeviceInfo& info);
  // Takes the device's information when another frame has come in under a running chart.
  void FollowFrameSwap();
  void PollVerdict();
  void SendSimple(std::uint8_t group, std::uint8_t sub, int byte5, std::uint32_t timeoutMs);
  void Sleep(std::chrono::milliseconds ms) const;

  CTouchDevice& device_;
  SleepFunction sleep_;
  // Set by SetSelection on the UI thread; the worker empties its history before the next
  // smoothing, so the arrays stay the worker's alone.
  std::atomic<int> historyResetPending_{0};
  mutable std::mutex geometryMutex_;
  ScanGeometry geometry_;
};

}  // namespace ostrel
