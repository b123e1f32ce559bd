// signals and autotest: the lamp signals and the frame's verdict, without a window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "diagnostics/auto_test.h"
#include "diagnostics/signal_scan.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;
// PrintLamps puts this many values on each row, and each row opens with the 1-based number of its
// first lamp.
constexpr int kLampsPerLine = 16;
// The smallest number of frames run when fluctuation is asked for: --frames 3 --fluctuation runs 8
// ticks, while --frames 20 --fluctuation still runs 20.
constexpr int kFluctuationFrames = 8;

// Prints one axis in rows of kLampsPerLine. With 20 lamps, one row starts "     1:" and holds 16
// values, and a second row starts "    17:" and holds 4. With zero lamps only the heading is
// printed.
void PrintLamps(const char* axis, const char* kind, const LampValues& lamps) {
  std::printf("%s %s (%zu lamps)\n", axis, kind, lamps.size());
  for (std::size_t i = 0; i < lamps.size(); ++i) {
    if (i % kLampsPerLine == 0) std::printf("  %4zu:", i + 1);
    std::printf(" %3d", lamps[i]);
    // The second test closes a short last row when the lamp count is not a multiple of 16, so the
    // output always ends with a newline.
    if (i % kLampsPerLine == kLampsPerLine - 1 || i + 1 == lamps.size()) std::printf("\n");
  }
}

// Sets up a scan on the frame as the panel's Start does; false (with the reason said) when
// the frame does not answer.
bool StartScan(SignalScan& scan, const ScanSelection& selection) {
  scan.SetSelection(selection);
  // The result is a link code. Anything other than kOk goes to FailNoFrame and the scan is never
  // started.
  const int r = scan.ApplyShowAll();
  if (r != kOk) {
    FailNoFrame(r);
    return false;
  }
  scan.StartScan();
  return true;
}

// True only when each axis holds exactly as many values as the device info reports lamps, so a
// short or long read of either axis fails the command.
bool Complete(const SignalScan& scan, const DeviceInfo& info) {
  return scan.values[kAxisX].size() == static_cast<std::size_t>(info.xLampCount) &&
         scan.values[kAxisY].size() == static_cast<std::size_t>(info.yLampCount);
}

// The option values as the command line fills them in. frames stays text so that SignalsCommand
// can parse it and name a bad value itself.
struct SignalsOptions {
  bool asJson = false;
  bool withFluctuation = false;
  bool withPower = false;
  std::string frames = "1";
};

int SignalsCommand(const SignalsOptions& o) {
  const bool asJson = o.asJson;
  const bool withFluctuation = o.withFluctuation;
  const bool withPower = o.withPower;
  int frames = 1;
  // Only 1 to 100000 is accepted. Anything else, including text that is not a number, is a usage
  // error before the frame is touched.
  if (!ParseWholeNumber(o.frames, 1, 100000, frames)) {
    Fail("--frames wants a whole number from 1, not " + o.frames);
    return kExitUsage;
  }
  // A fluctuation needs a full window of frames.
  if (withFluctuation && frames < kFluctuationFrames) frames = kFluctuationFrames;

  SignalScan scan(*GetTouchDevice());
  ScanSelection selection;
  selection.showValue = 1;
  selection.showFluctuation = withFluctuation ? 1 : 0;
  if (!StartScan(scan, selection)) return kExitFailed;
  // The lamp counts read here are what Complete measures the collected values against.
  const auto info = DiagnosticsDeviceInfo();

  bool failed = false;
  // The callback sets failed from inside ScanTick, which ends the tick loop early. It captures a
  // local by reference, so it is cleared again below before that local goes out of scope.
  SetScanFailedCallback([&failed] { failed = true; });
  for (int i = 0; i < frames && !failed; ++i) scan.ScanTick();
  std::array<LampValues, 2> power;
  int powerResult = kOk;
  if (!failed && withPower) {
    // Power is read after the ticks, one whole axis at a time. The first axis that fails stops any
    // further read, and its code stays in powerResult.
    for (int axis : {kAxisX, kAxisY}) {
      if (powerResult == kOk) {
        powerResult = scan.ReadSignalBlock(kSignalPower, axis, selection.mode,
                                           SignalScan::kWholeAxis, power[axis]);
      }
    }
  }
  SetScanFailedCallback(nullptr);
  // A failed tick or a failed power read is reported as the frame no longer answering. Only a read
  // that finished but came back short is reported as too few signals.
  if (failed || powerResult != kOk || !Complete(scan, *info)) {
    Fail(failed || powerResult != kOk
             ? "reading the lamp signals failed: the frame stopped answering"
             : "the frame sent fewer lamp signals than it has lamps");
    return kExitFailed;
  }

  const char* names[2] = {"X", "Y"};
  if (asJson) {
    json out;
    for (int axis : {kAxisX, kAxisY}) {
      // Each axis object holds its lamp count and values. It gets fluctuation and power keys only
      // when those were asked for, and the top level also records how many frames ran.
      json a = {{"lamps", scan.values[axis].size()}, {"value", scan.values[axis]}};
      if (withFluctuation) a["fluctuation"] = scan.fluctuation[axis];
      if (withPower) a["power"] = power[axis];
      out[axis == kAxisX ? "x" : "y"] = a;
    }
    out["frames"] = frames;
    PrintJson(out);
    return kExitOk;
  }
  // The text form prints, per axis, the values first, then the fluctuation, then the power, each
  // as its own block of rows.
  for (int axis : {kAxisX, kAxisY}) {
    PrintLamps(names[axis], "value", scan.values[axis]);
    if (withFluctuation) PrintLamps(names[axis], "fluctuation", scan.fluctuation[axis]);
    if (withPower) PrintLamps(names[axis], "power", power[axis]);
  }
  return kExitOk;
}

// Runs the frame's AutoTest with a deadline of now plus the timeout and turns the outcome into an
// exit code. Only a pass verdict gives kExitOk; every other outcome prints a reason and gives
// kExitFailed.
int AutotestCommand(const std::string& timeoutText) {
  int timeoutSeconds = 30;
  if (!ParseWholeNumber(timeoutText, 1, 86400, timeoutSeconds)) {
    Fail("--timeout wants a whole number of seconds from 1, not " + timeoutText);
    return kExitUsage;
  }
  // The timeout goes in twice: once as an absolute steady-clock deadline and once as a plain count
  // of seconds.
  const AutoTestResult result = RunAutoTest(
      *GetTouchDevice(), std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds),
      timeoutSeconds);
  const DeviceInfo& info = result.info;
  switch (result.outcome) {
    case AutoTestOutcome::kNoFrame:
      FailNoFrame(result.linkError);
      return kExitFailed;
    case AutoTestOutcome::kOldFirmware:
      Fail("firmware " + info.versionText + " gives no verdicts (from 4205 on)");
      return kExitFailed;
    case AutoTestOutcome::kNoLamps:
      Fail("the frame reports " + std::to_string(info.xLampCount) + " X and " +
           std::to_string(info.yLampCount) + " Y lamps: no lamps, no test");
      return kExitFailed;
    case AutoTestOutcome::kFrameStopped:
      Fail("reading the lamp signals failed: the frame stopped answering");
      return kExitFailed;
    case AutoTestOutcome::kTimedOut:
    case AutoTestOutcome::kCancelled:
      // For a timed-out or cancelled run, the text RunAutoTest left in result.missing is what gets
      // reported.
      Fail(result.missing);
      return kExitFailed;
    // This is the only case that leaves the switch; every other outcome has already returned.
    case AutoTestOutcome::kVerdict:
      break;
  }
  const int code = result.verdict.code;
  if (code == kVerdictPass) {
    std::printf("%s\n", kPassText);
    return kExitOk;
  }
  // The weak-lamp verdict has no text of its own; the command line says what it means.
  const std::string line = BarChartVerdictLine(result.verdict, info);
  const std::string detail = code == kVerdictWeakLamps ? "(too many weak lamps)" : line;
  // When the detail text is empty, no space follows the fail mark. The detail passes through
  // Printable before it is printed.
  std::printf("%s%s%s\n", kFailMark, detail.empty() ? "" : " ", Printable(detail).c_str());
  return kExitFailed;
}

}  // namespace

// The options are held in shared_ptrs so that the run lambdas, which outlive this function, still
// reach the values the parser writes into them.
void AddSignalsCommands(CommandLine& line) {
  auto o = std::make_shared<SignalsOptions>();
  CLI::App* signals =
      line.Add(nullptr, "signals", "signals [--frames N] [--fluctuation] [--power] [--json]",
               "the live signal of every lamp of both axes");
  AddValue(signals, "--frames", o->frames, "N",
           "frames of the bar chart's smoothing to run first (default 1)");
  signals->add_flag("--fluctuation", o->withFluctuation,
                    "add the spread of each lamp over at least eight frames");
  signals->add_flag("--power", o->withPower, "add each lamp's power figure");
  signals->add_flag("--json", o->asJson, "print as JSON");
  // The lambda holds its own share of o, which keeps the options alive until the command runs.
  line.Runs(signals, Needs::kFrame, [o] { return SignalsCommand(*o); });

  // The timeout is kept as text with a default of "30"; AutotestCommand parses and checks it.
  auto timeout = std::make_shared<std::string>("30");
  CLI::App* autotest = line.Add(nullptr, "autotest", "autotest [--timeout SECONDS]",
                                "the frame's pass or fail verdict on its lamps");
  AddValue(autotest, "--timeout", *timeout, "SECONDS", "how long to wait for it (default 30)");
  line.Runs(autotest, Needs::kFrame, [timeout] { return AutotestCommand(*timeout); });
}

}  // namespace ostrel::cli
