// calibration: the frame's calibration method and records, the *.cdat files, the reset, and a
// calibration run on the virtual frame with a virtual finger, by the calibration page's and the
// views' own rules.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/virtual_calibration.h"
#include "calibration/cal_file.h"
#include "calibration/frame_ops.h"
#include "calibration/records.h"
#include "cli/cli.h"
#include "cli/json_output.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;

// Each side of --screen must fall in this range: "1920x1080" passes, while "320x240" is a usage
// error.
constexpr int kMinScreen = 640;
constexpr int kMaxScreen = 7680;
// Each round is a full run of the view, so ten rounds add up ten runs' ticks.
constexpr int kMaxRounds = 10;

// Returns nullptr for any value other than the two known methods. ShowCalibration uses that to
// print 0 in JSON, and ModeText uses it to print the raw number.
const char* ModeWord(int mode) {
  switch (mode) {
    case CAL_MODE_TWO_POINT:
      return "two-point";
    case CAL_MODE_NINE_POINT:
      return "nine-point";
    default:
      return nullptr;
  }
}

// A mode of 5, for example, prints as "none known (5)".
std::string ModeText(int mode) {
  const char* word = ModeWord(mode);
  return word ? word : "none known (" + std::to_string(mode) + ")";
}

// On false, mode is left as the caller set it.
bool ParseMode(const std::string& word, int& mode) {
  if (word == "two-point") {
    mode = CAL_MODE_TWO_POINT;
  } else if (word == "nine-point") {
    mode = CAL_MODE_NINE_POINT;
  } else {
    return false;
  }
  return true;
}

// A refusal is the frame's answer; anything else means no frame answered.
void FailRequest(int code, const std::string& what) {
  // FailNoFrame adds the link's open problem or the lock holder, so it suits codes where no frame
  // answered.
  if (code == ERR_REFUSED) {
    Fail("the frame refused to " + what + " (" + Describe(code) + ")");
  } else {
    FailNoFrame(code);
  }
}

// The device id goes out as text, the same text the human output prints.
json TwoPointJson(const TwoPointCal& r) {
  return {{"x1", r.x1},
          {"y1", r.y1},
          {"x2", r.x2},
          {"y2", r.y2},
          {"deviceId", CalDeviceIdText(r.deviceId)}};
}

json NinePointJson(const NinePointCal& r) {
  json points = json::array();
  // Each point becomes a two-element array [x, y], so nine points give nine pairs.
  for (const CalPoint& p : r.points) points.push_back({p.x, p.y});
  return {{"points", points}, {"deviceId", CalDeviceIdText(r.deviceId)}};
}

// The method and both records, as the page reads them; 0 when all three were read.
int ShowCalibration(bool asJson) {
  CTouchDevice& dev = *GetTouchDevice();
  int mode = 0;
  // A mode failure stops before either record is read; JSON still gets an object with connected
  // false before the error goes to stderr.
  if (const int r = GetCalMode(dev, mode); r != kOk) {
    if (asJson) PrintJson(json{{"connected", false}, {"error", r}});
    FailRequest(r, "give its calibration method");
    return kExitFailed;
  }
  // Both records are read even if one fails, so a frame that gives only one still shows it.
  TwoPointCal two;
  const int twoResult = ReadTwoPointCal(dev, two);
  NinePointCal nine;
  const int nineResult = ReadNinePointCal(dev, nine);
  if (asJson) {
    // A mode outside the two known methods prints as 0, and a record that could not be read prints
    // as null.
    PrintJson(json{{"connected", true},
                   {"mode", ModeWord(mode) ? mode : 0},
                   {"twoPoint", twoResult == kOk ? TwoPointJson(two) : json(nullptr)},
                   {"ninePoint", nineResult == kOk ? NinePointJson(nine) : json(nullptr)}});
  } else {
    // The id comes from the two-point record when it was read, otherwise from the nine-point one.
    // It is printed only when one of them read, so an unread record's empty id never shows.
    const CalDeviceId& id = twoResult == kOk ? two.deviceId : nine.deviceId;
    std::printf("Calibration\n");
    std::printf("  %-11s %s\n", "method", ModeText(mode).c_str());
    if (twoResult == kOk || nineResult == kOk) {
      std::printf("  %-11s %s\n", "device id", Printable(CalDeviceIdText(id)).c_str());
    }
    if (twoResult == kOk) std::printf("  %-11s %s\n", "two-point", TwoPointCalText(two).c_str());
    if (nineResult == kOk) {
      std::printf("  %-11s %s\n", "nine-point", NinePointCalFirstLine(nine).c_str());
      std::printf("  %-11s %s\n", "", NinePointCalSecondLine(nine).c_str());
    }
  }
  // Failures are reported after what was read is printed; either one makes the exit code failed.
  if (twoResult != kOk) FailRequest(twoResult, "give its two-point calibration");
  if (nineResult != kOk) FailRequest(nineResult, "give its nine-point calibration");
  return twoResult == kOk && nineResult == kOk ? kExitOk : kExitFailed;
}

int ExportCommand(const std::string& path) {
  CTouchDevice& dev = *GetTouchDevice();
  TwoPointCal rec;
  // With no two-point record, no file is written.
  if (const int r = ReadTwoPointCal(dev, rec); r != kOk) {
    FailRequest(r, "give its two-point calibration");
    return kExitFailed;
  }
  // Read before the file is written: what the command says of the frame is all the frame's.
  int mode = 0;
  if (const int r = GetCalMode(dev, mode); r != kOk) {
    FailRequest(r, "give its calibration method");
    return kExitFailed;
  }
  std::string reason;
  // A write failure exits as a usage error, not a frame failure.
  if (SaveCalFile(path, rec, &reason) != kOk) {
    // As config export and hotkeys save: a file that cannot be written is the caller's to mend.
    Fail("the calibration was not exported: " + reason);
    return kExitUsage;
  }
  std::printf("exported the two-point calibration %s of frame %s to %s\n",
              TwoPointCalText(rec).c_str(), Printable(CalDeviceIdText(rec.deviceId)).c_str(),
              Printable(path).c_str());
  // Only a note: the file still holds the two-point record, whatever method is active.
  if (mode == CAL_MODE_NINE_POINT) {
    std::printf(
        "the frame's calibration method is nine-point; the file holds its two-point "
        "record\n");
  }
  return kExitOk;
}

// As the page's "浏览" and "导入到设备": a file that loads without error, written, then stored.
int ImportCommand(const std::string& path) {
  TwoPointCal rec;
  std::string reason;
  // A file that cannot be read, is no calibration or holds one the frame cannot take is a bad
  // argument: nothing is sent.
  if (LoadCalFile(path, rec, &reason) != kOk) {
    Fail(reason);
    return kExitUsage;
  }
  // A file whose record has no device id is refused before the frame is touched.
  if (CalDeviceIdEmpty(rec.deviceId)) {
    Fail(path + ": holds no device id, so no calibration the tool exported");
    return kExitUsage;
  }
  CTouchDevice& dev = *GetTouchDevice();
  int mode = 0;
  if (const int r = GetCalMode(dev, mode); r != kOk) {
    FailRequest(r, "give its calibration method");
    return kExitFailed;
  }
  // Nothing is written unless the frame's method is already two-point; the message points to the
  // mode command to switch it.
  if (mode != CAL_MODE_TWO_POINT) {
    Fail("the frame's calibration method is " + ModeText(mode) +
         "; a calibration file holds a two-point calibration (ostrel calibration mode two-point "
         "first)");
    return kExitFailed;
  }
  // The write and the store are separate requests; a failed store ends the command failed after
  // the record was written.
  if (const int r = WriteTwoPointCal(dev, rec); r != kOk) {
    FailRequest(r, "take the calibration");
    return kExitFailed;
  }
  if (const int r = StoreCal(dev, CAL_MODE_TWO_POINT); r != kOk) {
    FailRequest(r, "store the calibration");
    return kExitFailed;
  }
  // Said imported only when the frame holds it.
  TwoPointCal held;
  if (const int r = ReadTwoPointCal(dev, held); r != kOk) {
    FailRequest(r, "give back the calibration it was sent");
    return kExitFailed;
  }
  // Only the four coordinates are compared; the device id the frame holds is not checked.
  if (held.x1 != rec.x1 || held.y1 != rec.y1 || held.x2 != rec.x2 || held.y2 != rec.y2) {
    Fail("the frame did not take " + TwoPointCalText(rec) + " of " + path + ": it holds " +
         TwoPointCalText(held));
    return kExitFailed;
  }
  std::printf("imported %s (%s of frame %s): written and stored\n", Printable(path).c_str(),
              TwoPointCalText(rec).c_str(), Printable(CalDeviceIdText(rec.deviceId)).c_str());
  return kExitOk;
}

int ResetCommand() {
  if (const int r = ResetCal(*GetTouchDevice()); r != kOk) {
    FailRequest(r, "reset its calibration");
    return kExitFailed;
  }
  std::printf("the frame's calibration is reset\n");
  // The reset's exit code comes from ShowCalibration, so a record the reset frame cannot give
  // makes the reset command fail too.
  return ShowCalibration(false);
}

int ModeCommand(const std::string& word) {
  int mode = 0;
  if (!ParseMode(word, mode)) {
    Fail("mode takes two-point or nine-point, not \"" + word + "\"");
    return kExitUsage;
  }
  // The word is checked first, so an unknown method never reaches the frame.
  if (const int r = SetCalMode(*GetTouchDevice(), mode); r != kOk) {
    FailRequest(r, "take the calibration method " + word);
    return kExitFailed;
  }
  std::printf("calibration method set to %s\n", ModeWord(mode));
  return kExitOk;
}

// Values are kept as text and checked in RunCommand; an empty nineMethod means feedback.
struct RunOptions {
  std::string method;
  std::string screen = "1920x1080";
  std::string nineMethod;
  std::string rounds = "1";
  bool asJson = false;
};

bool ParseScreen(const std::string& text, int& w, int& h) {
  // Splits at the first 'x': "1920x1080" gives 1920 and 1080. "1920X1080" fails because there is
  // no 'x', and "1920x1080x1" fails on the non-digit in "1080x1".
  const auto x = text.find('x');
  return x != std::string::npos && ParseWholeNumber(text.substr(0, x), kMinScreen, kMaxScreen, w) &&
         ParseWholeNumber(text.substr(x + 1), kMinScreen, kMaxScreen, h);
}

std::string Signed(int v) {
  // Shows the sign of nonzero values: 3 gives "+3", 0 gives "0", -2 gives "-2".
  return (v > 0 ? "+" : "") + std::to_string(v);
}

void PrintRun(const VirtualCalibrationOptions& o, const VirtualCalibrationResult& r, int runs,
              int ticks) {
  // Here stored is the result over all rounds; false means no round stored anything.
  const std::string what =
      r.stored ? "stored after " + std::to_string(runs) + (runs == 1 ? " run" : " runs")
               : std::string("every target was hit at once, nothing to store");
  // The touching time is ticks times kCalTickMs milliseconds, printed in seconds to one decimal.
  std::printf("%s calibration on a %dx%d screen: %s (%.1f s of touching)\n",
              CalRunMethodName(o.method).c_str(), o.screenW, o.screenH, what.c_str(),
              ticks * kCalTickMs / 1000.0);
  bool off = false;
  for (const CalTargetResidual& t : r.targets) {
    const std::string target = std::to_string(t.x) + "," + std::to_string(t.y);
    if (t.measured) {
      std::printf("  target %-10s pointer off by %s, %s\n", target.c_str(), Signed(t.dx).c_str(),
                  Signed(t.dy).c_str());
      // A residual of one pixel either way is accepted; only a larger one triggers the closing
      // note.
      off = off || std::abs(t.dx) > 1 || std::abs(t.dy) > 1;
    } else {
      std::printf("  target %-10s no pointer\n", target.c_str());
    }
  }
  if (off) std::printf("a target is more than a pixel off: the frame cannot put it nearer\n");
}

json RunJson(const VirtualCalibrationOptions& o, const VirtualCalibrationResult& r, int runs) {
  json targets = json::array();
  for (const CalTargetResidual& t : r.targets) {
    // An unmeasured target gets null offsets rather than 0, so "no pointer" stays distinct from
    // "on target".
    targets.push_back({{"x", t.x},
                       {"y", t.y},
                       {"dx", t.measured ? json(t.dx) : json(nullptr)},
                       {"dy", t.measured ? json(t.dy) : json(nullptr)}});
  }
  // "changed" reports whether a correction was asked for in any round.
  return {{"method", CalRunMethodName(o.method)},
          {"screen", {{"width", o.screenW}, {"height", o.screenH}}},
          {"runs", runs},
          {"changed", r.asked},
          {"stored", r.stored},
          {"targets", targets}};
}

// Why a run did not end with a stored calibration.
void FailRun(const VirtualCalibrationResult& r) {
  using Outcome = VirtualCalibrationResult::Outcome;
  const std::string at =
      "(" + std::to_string(r.lastTarget.x) + ", " + std::to_string(r.lastTarget.y) + ")";
  switch (r.outcome) {
    case Outcome::kNotStarted:
      Fail("the frame's calibration could not be read, so no run started");
      return;
    case Outcome::kAbandoned:
      Fail("the frame did not take a correction at the target " + at + "; the run was abandoned");
      return;
    case Outcome::kTimedOut:
      Fail("the pointer did not settle on the target " + at +
           "; the run was left with \"否\" (No) and the frame has what it had");
      return;
    case Outcome::kNoClock:
      Fail("the virtual frame keeps its own time; no run is possible on it");
      return;
    case Outcome::kDone:
      break;
  }
  // Only a kDone outcome reaches here. A negative storeResult is reported as no store at all; any
  // other value is treated as the frame's answer.
  if (r.storeResult < 0) {
    Fail("the run closed without the calibration being stored");
  } else {
    FailRequest(r.storeResult, "store the calibration");
  }
}

// Every option is checked before a frame is set up, so a usage error touches nothing.
int RunCommand(const std::string& where, const RunOptions& o) {
  VirtualCalibrationOptions options;
  if (o.method == "two-point") {
    options.method = CalRunMethod::kTwoPoint;
    // --method with two-point is refused, not ignored.
    if (!o.nineMethod.empty()) {
      Fail("--method is for nine-point runs (feedback or general)");
      return kExitUsage;
    }
  } else if (o.method == "nine-point") {
    // An empty --method means feedback.
    if (o.nineMethod.empty() || o.nineMethod == "feedback") {
      options.method = CalRunMethod::kNineFeedBack;
    } else if (o.nineMethod == "general") {
      options.method = CalRunMethod::kNineGeneral;
    } else {
      Fail("--method takes feedback or general, not \"" + o.nineMethod + "\"");
      return kExitUsage;
    }
  } else {
    Fail("calibration run takes two-point or nine-point, not \"" + o.method + "\"");
    return kExitUsage;
  }
  if (!ParseScreen(o.screen, options.screenW, options.screenH)) {
    Fail("--screen takes WIDTHxHEIGHT in pixels, each " + std::to_string(kMinScreen) + " to " +
         std::to_string(kMaxScreen) + ", for example 1920x1080; not \"" + o.screen + "\"");
    return kExitUsage;
  }
  int rounds = 1;
  if (!ParseWholeNumber(o.rounds, 1, kMaxRounds, rounds)) {
    Fail("--rounds takes a whole number from 1 to " + std::to_string(kMaxRounds) + ", not \"" +
         o.rounds + "\"");
    return kExitUsage;
  }

  std::string error;
  const std::optional<FrameChoice> choice = ParseFrameOption(where, &error);
  if (!choice) {
    Fail(error);
    return kExitUsage;
  }
  // Only a virtual frame is accepted, because the run must drive the finger and the clock itself.
  if (choice->kind != FrameChoice::Kind::kVirtual &&
      choice->kind != FrameChoice::Kind::kVirtualFile) {
    Fail(
        "calibration run presses a virtual finger on the targets, so it needs --frame virtual or "
        "virtual:PROFILE, not " +
        where + "; a real frame is calibrated in ostrel-test's calibration view");
    return kExitUsage;
  }
  FrameTransport frame;
  // Passing true makes the virtual frame's touch clock run only as the calibration advances it.
  if (!SetUpLink(where, frame, &error, true)) {
    Fail(error);
    return kExitUsage;
  }
  CTouchDevice& dev = *GetTouchDevice();
  // As the page's tab: the frame calibrates by the method the run is for.
  const int mode =
      options.method == CalRunMethod::kTwoPoint ? CAL_MODE_TWO_POINT : CAL_MODE_NINE_POINT;
  // The method is set once, before the first round, and is not set back afterwards.
  if (const int r = SetCalMode(dev, mode); r != kOk) {
    FailRequest(r, "take the calibration method " + o.method);
    return kExitFailed;
  }
  VirtualCalibrationResult result;
  int ticks = 0;
  bool stored = false;
  bool changed = false;
  // Ticks add up over the rounds, and stored and changed become true if any round stored or asked.
  for (int run = 1; run <= rounds; ++run) {
    result = RunCalibrationOnVirtualFrame(*frame.frame, dev, options);
    ticks += result.ticks;
    stored = stored || result.stored;
    changed = changed || result.asked;
    // A run that corrected nothing closes without the question: nothing to store.
    const bool done = result.outcome == VirtualCalibrationResult::Outcome::kDone &&
                      (result.stored || !result.asked);
    if (!done) {
      if (o.asJson) {
        json out = RunJson(options, result, run);
        out["error"] = result.storeResult;
        PrintJson(out);
      }
      FailRun(result);
      return kExitFailed;
    }
  }
  // Over all runs: a later run that found every target on its place changes nothing stored.
  result.stored = stored;
  result.asked = changed;
  if (o.asJson) {
    PrintJson(RunJson(options, result, rounds));
  } else {
    PrintRun(options, result, rounds, ticks);
  }
  return kExitOk;
}

}  // namespace

// Each option's storage is held by a shared_ptr captured in its callback, so it outlives this
// function while CLI11 writes into it during parsing.
void AddCalibrationCommands(CommandLine& line) {
  auto asJson = std::make_shared<bool>(false);
  CLI::App* cal = line.Add(nullptr, "calibration", "calibration [--json]",
                           "the frame's calibration method and both calibrations");
  cal->add_flag("--json", *asJson, "print as JSON");
  line.Runs(cal, Needs::kFrame, [asJson] { return ShowCalibration(*asJson); });

  auto exportPath = std::make_shared<std::string>();
  CLI::App* exp = line.Add(cal, "export", "calibration export FILE",
                           "save the frame's two-point calibration as a *.cdat file");
  line.Completes(
      exp->add_option("FILE", *exportPath, "the file to write")->type_name("")->required(),
      Files("*.cdat"));
  line.Runs(exp, Needs::kFrame, [exportPath] { return ExportCommand(*exportPath); });

  auto importPath = std::make_shared<std::string>();
  CLI::App* imp = line.Add(cal, "import", "calibration import FILE",
                           "write a *.cdat file's calibration to the frame and store it");
  line.Completes(
      imp->add_option("FILE", *importPath, "the file to read")->type_name("")->required(),
      Files("*.cdat"));
  line.Runs(imp, Needs::kFrame, [importPath] { return ImportCommand(*importPath); });

  CLI::App* reset =
      line.Add(cal, "reset", "calibration reset", "reset the frame's calibration and show it");
  line.Runs(reset, Needs::kFrame, [] { return ResetCommand(); });

  auto modeWord = std::make_shared<std::string>();
  CLI::App* mode = line.Add(cal, "mode", "calibration mode two-point|nine-point",
                            "choose the frame's calibration method");
  line.Completes(
      mode->add_option("METHOD", *modeWord, "two-point or nine-point")->type_name("")->required(),
      Words({"two-point", "nine-point"}));
  line.Runs(mode, Needs::kFrame, [modeWord] { return ModeCommand(*modeWord); });

  auto run = std::make_shared<RunOptions>();
  CLI::App* runCmd =
      line.Add(cal, "run",
               "calibration run two-point|nine-point [--method feedback|general] [--screen WxH] "
               "[--rounds N] [--json]",
               "calibrate the virtual frame headless with a virtual finger on each target");
  line.Completes(runCmd->add_option("METHOD", run->method, "two-point or nine-point")
                     ->type_name("")
                     ->required(),
                 Words({"two-point", "nine-point"}));
  AddValue(runCmd, "--method", run->nineMethod, "feedback|general",
           "the nine-point method (default feedback)");
  AddValue(runCmd, "--screen", run->screen, "WxH",
           "the screen the view covers (default 1920x1080)");
  AddValue(runCmd, "--rounds", run->rounds, "N",
           "runs of the view, one after the other (default 1)");
  runCmd->add_flag("--json", run->asJson, "print as JSON");
  // The command sets up its own frame: a virtual one whose time it drives.
  line.Runs(runCmd, Needs::kNothing, [&line, run] { return RunCommand(line.Where(), *run); });
}

}  // namespace ostrel::cli
