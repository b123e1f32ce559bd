// settings: the frame's touch settings, shown and changed one at a time by the same rules as
// the touch settings page.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "config/touch_settings.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;

// A word that settings prints and set accepts, with the code the page uses for it.
struct Choice {
  const char* word;
  int code;
};

// The words `set` takes are the words `settings` shows.
constexpr Choice kRotations[] = {{"0", 0}, {"90", 1}, {"180", 2}, {"270", 3}};
constexpr Choice kOnOff[] = {{"off", 0}, {"on", 1}};
// Touch mode radio index: the wire value is one more.
constexpr Choice kModes[] = {{"mouse", 0}, {"touch", 1}, {"multi", 2}};
// Codes are the page's serial mode index, and the words are matched without regard to case like
// all the others.
constexpr Choice kUartModes[] = {{"OFF", 0}, {"43", 1}, {"67", 2}, {"FCT", 3},
                                 {"KM", 4},  {"TQ", 5}, {"LT", 6}};

constexpr const char* kNotSupported = "not supported";
constexpr const char* kSetUsage =
    "usage: ostrel settings set KEY VALUE [--yes]; KEY is rotation, reverse, mode, lock, uart, "
    "widths, uart-width, usb-width, vid or pid";

// The two texts are equal ignoring case and of the same length, so "ON" matches "on" but "o" and
// "onn" do not; the loop stops at the shorter text, and the final test requires both to end there.
bool SameWord(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Returns the code of the first entry whose word matches, or nullopt when none does.
template <std::size_t N>
std::optional<int> FindChoice(const Choice (&choices)[N], const std::string& word) {
  for (const Choice& c : choices) {
    if (SameWord(word, c.word)) return c.code;
  }
  return std::nullopt;
}

// Gives nullptr for a code not in the table, which Shown and JsonWord each turn into their own
// form.
template <std::size_t N>
const char* WordOf(const Choice (&choices)[N], int code) {
  for (const Choice& c : choices) {
    if (c.code == code) return c.word;
  }
  return nullptr;
}

// Joins the words as a sentence: kOnOff gives "off or on" and kRotations gives "0, 90, 180 or
// 270".
template <std::size_t N>
std::string Words(const Choice (&choices)[N]) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) out += i + 1 == N ? " or " : ", ";
    out += choices[i].word;
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// The word of a code the frame reported; frames may report codes no control has.
template <std::size_t N>
std::string Shown(const Choice (&choices)[N], int code) {
  const char* word = WordOf(choices, code);
  // Code 7 in kUartModes, for example, shows as "unknown (7)".
  return word ? word : "unknown (" + std::to_string(code) + ")";
}

template <std::size_t N>
json JsonWord(const Choice (&choices)[N], int code) {
  // Unlike in Shown, an unknown code becomes null in JSON.
  const char* word = WordOf(choices, code);
  return word ? json(word) : json(nullptr);
}

// The page's window on the command line: questions are printed and answered by --yes,
// everything else is remembered so the command can tell what happened.
class CliHost : public TouchSettingsHost {
 public:
  explicit CliHost(bool yes) : yes_(yes) {}

  // Every question is printed and answered with the one answer --yes gave; declined records that
  // the answer was no.
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    std::printf("%s: %s\n", caption.c_str(), text.c_str());
    declined = !yes_;
    return yes_;
  }
  // Only the last message is kept, and its caption is dropped.
  void ShowMessage(const std::string& text, const std::string&) override { message = text; }
  // chord stays 0 until the page sends one, which SetUsbIds takes to mean the ids were not
  // written.
  void SendAltChord(char letter) override { chord = letter; }
  void PushControls() override { pushed = true; }

  bool declined = false;
  bool pushed = false;  // the page put a control back
  std::string message;
  char chord = 0;

 private:
  bool yes_;
};

// A rolled-back control means either the frame refused the value or the frame went away.
int FailChange(const std::string& what) {
  int rotation = 0;
  // A fresh rotation read tells the two cases apart: a failed read means the frame is gone, and a
  // successful one means it answered and refused.
  if (const int r = GetRotation(*GetTouchDevice(), rotation); r != kOk) {
    FailNoFrame(r);
  } else {
    Fail("the frame refused the " + what);
  }
  return kExitFailed;
}

int Changed(const CliHost& host, const std::string& key, const std::string& value) {
  // pushed means the page restored a control after the change, which counts as a refusal or a lost
  // frame.
  if (host.pushed) return FailChange(key + " " + value);
  std::printf("%s set to %s\n", key.c_str(), value.c_str());
  return kExitOk;
}

// The list entry that `text` names: the same number as one of the entries.
std::optional<std::string> WidthItem(const std::vector<std::string>& items,
                                     const std::string& text) {
  // The empty text is refused here because strtof would consume nothing and leave end on the
  // terminator, which would pass the check below with the value 0.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // Trailing characters, as in "5.5x", are refused, and so are infinities and NaN.
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  for (const std::string& item : items) {
    // The texts are compared as floats, so "5.50" picks the item "5.5", and the item's own text is
    // what the page is given.
    if (std::strtof(item.c_str(), nullptr) == value) return item;
  }
  return std::nullopt;
}

std::string WidthText(float width) {
  // kNoTouchWidth marks a frame without this width; any other width prints with one decimal, so 3
  // shows as "3.0".
  if (width == kNoTouchWidth) return kNotSupported;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(width));
  return buf;
}

json WidthJson(const std::vector<std::string>& items, int selection) {
  // A negative selection means none is selected; any other selection must index items, and that
  // item's text is returned as a number.
  if (selection < 0) return nullptr;
  return std::strtod(items[static_cast<std::size_t>(selection)].c_str(), nullptr);
}

// Values whose read failed are null: none is shown that the frame did not give.
json SettingsJson(const TouchSettings& page, const DeviceInfo& info) {
  const TouchSettingsState& s = page.State();
  const bool widths = !s.uartWidthItems.empty();
  const auto read = [&](const char* what, json value) {
    return page.Read(what) ? std::move(value) : json(nullptr);
  };
  json unread = json::array();
  for (const ConfigStepFailure& f : page.LoadFailures()) {
    unread.push_back({{"step", f.step}, {"error", Describe(f.code)}, {"code", f.code}});
  }
  // Rotation maps index 0 to 3 to degrees, so 2 gives 180, and any other index gives null; lock is
  // also null on a frame without the lock; vid, pid, usbIdsWritable and version are given without
  // a step check.
  return {
      {"rotation",
       read("rotation", s.rotationIndex >= 0 && s.rotationIndex <= 3 ? json(s.rotationIndex * 90)
                                                                     : json(nullptr))},
      {"rotationCode", read("rotation", s.rotationIndex)},
      {"reverse", read("reverse", s.reverse != 0)},
      {"mode", read("touch mode", JsonWord(kModes, s.touchModeIndex))},
      {"modeCode", read("touch mode", s.touchMode)},
      {"lockSupported", read("touch mode", s.lockSupported != 0)},
      {"lock",
       read("touch mode", s.lockSupported != 0 ? json(s.lockTouchMode != 0) : json(nullptr))},
      {"uart", read("serial mode", JsonWord(kUartModes, s.uartModeIndex))},
      {"uartCode", read("serial mode", s.uartModeIndex)},
      {"widthsSupported", read("touch widths", widths)},
      {"uartWidth", read("touch widths", WidthJson(s.uartWidthItems, s.uartWidthSelection))},
      {"usbWidth", read("touch widths", WidthJson(s.usbWidthItems, s.usbWidthSelection))},
      {"usbWidthAdjustable", read("touch widths", widths && s.usbWidthEnabled)},
      {"uartWidthChoices", read("touch widths", s.uartWidthItems)},
      {"usbWidthChoices", read("touch widths", s.usbWidthItems)},
      {"vid", s.vidText},
      {"pid", s.pidText},
      {"usbIdsWritable", s.updateVidShown},
      {"version", info.versionText},
      {"versionNumber", VersionNumber(info)},
      {"unread", unread},
  };
}

void PrintSettings(const TouchSettings& page, const DeviceInfo& info) {
  const TouchSettingsState& s = page.State();
  // A row with no step name is always shown; any other row shows "(not read)" in place of its
  // value when that step failed.
  auto row = [&](const char* label, const char* read, const std::string& value) {
    std::printf("  %-12s %s\n", label,
                read == nullptr || page.Read(read) ? Printable(value).c_str() : "(not read)");
  };
  const bool widths = !s.uartWidthItems.empty();
  std::printf("Touch settings\n");
  row("rotation", "rotation", Shown(kRotations, s.rotationIndex));
  row("reverse", "reverse", Shown(kOnOff, s.reverse));
  row("mode", "touch mode", Shown(kModes, s.touchModeIndex));
  // lockTouchMode is reduced to 0 or 1 first, so any nonzero value shows as on.
  row("lock", "touch mode",
      s.lockSupported != 0 ? WordOf(kOnOff, s.lockTouchMode != 0 ? 1 : 0) : kNotSupported);
  row("uart", "serial mode", Shown(kUartModes, s.uartModeIndex));
  row("uart-width", "touch widths", widths ? WidthText(s.uartTouchWidth) : kNotSupported);
  // A USB width that the page keeps disabled is still shown, but marked as fixed.
  row("usb-width", "touch widths",
      !widths             ? kNotSupported
      : s.usbWidthEnabled ? WidthText(s.usbTouchWidth)
                          : WidthText(s.usbTouchWidth) + " (fixed on this frame)");
  // The suffix is added to both ids whenever the page hides its update control.
  const char* fixedIds = s.updateVidShown ? "" : " (not changeable before firmware 4204)";
  row("vid", nullptr, s.vidText + fixedIds);
  row("pid", nullptr, s.pidText + fixedIds);
  row("firmware", nullptr, info.versionText);
}

// Says every read of the page that failed; true when there was one.
bool ReportUnread(const TouchSettings& page) {
  for (const ConfigStepFailure& f : page.LoadFailures()) {
    // Each failed step is printed, not only the first.
    Fail("not read from the frame: " + f.step + ": " + Describe(f.code));
  }
  return !page.LoadFailures().empty();
}

// Checks the value of a key with a fixed set of words before the frame is asked anything.
bool CheckFixedValue(const std::string& key, const std::string& value, int& code) {
  // Keys without a word list (widths, uart-width, usb-width, vid, pid) pass and leave code
  // unchanged; their values are checked later against the frame's own lists.
  std::optional<int> found;
  std::string words;
  if (key == "rotation") {
    found = FindChoice(kRotations, value);
    words = Words(kRotations);
  } else if (key == "reverse" || key == "lock") {
    found = FindChoice(kOnOff, value);
    words = Words(kOnOff);
  } else if (key == "mode") {
    found = FindChoice(kModes, value);
    words = Words(kModes);
  } else if (key == "uart") {
    found = FindChoice(kUartModes, value);
    words = Words(kUartModes);
  } else {
    return true;
  }
  if (!found) {
    // For example "rotation 45" gives: rotation takes 0, 90, 180 or 270, not "45".
    Fail(key + " takes " + words + ", not \"" + value + "\"");
    return false;
  }
  code = *found;
  return true;
}

// The keys of `settings set`.
const std::vector<std::string> kKeys = {"rotation", "reverse",    "mode",      "lock", "uart",
                                        "widths",   "uart-width", "usb-width", "vid",  "pid"};

// The key must match exactly, with case, unlike the values.
bool KnownKey(const std::string& key) {
  for (const std::string& k : kKeys) {
    if (key == k) return true;
  }
  return false;
}

int SetWidths(TouchSettings& page, const CliHost& host, const std::string& key,
              const std::string& value) {
  const TouchSettingsState& s = page.State();
  // An empty serial list means the frame has no widths at all; the USB list is not consulted.
  if (s.uartWidthItems.empty()) {
    Fail("the frame has no touch widths (" + std::string(kNotSupported) + ")");
    return kExitFailed;
  }
  std::string uartText, usbText;
  if (key == "widths") {
    // The text is split at the first comma, so "5.5,3.0" gives 5.5 for serial and 3.0 for USB.
    const auto comma = value.find(',');
    if (comma == std::string::npos) {
      Fail("widths takes SERIAL,USB, for example 5.5,3.0; not \"" + value + "\"");
      return kExitUsage;
    }
    uartText = value.substr(0, comma);
    usbText = value.substr(comma + 1);
  } else {
    (key == "uart-width" ? uartText : usbText) = value;
  }
  // widths wants both sides, while uart-width and usb-width each want one, and the other text
  // stays empty and unused.
  const bool wantUart = key != "usb-width";
  const bool wantUsb = key != "uart-width";
  std::optional<std::string> uartItem, usbItem;
  if (wantUart) {
    uartItem = WidthItem(s.uartWidthItems, uartText);
    if (!uartItem) {
      Fail("the serial touch width is one of " + Joined(s.uartWidthItems) + "; not \"" + uartText +
           "\"");
      return kExitUsage;
    }
  }
  if (wantUsb) {
    usbItem = WidthItem(s.usbWidthItems, usbText);
    if (!usbItem) {
      Fail("the USB touch width is one of " + Joined(s.usbWidthItems) + "; not \"" + usbText +
           "\"");
      return kExitUsage;
    }
    if (!s.usbWidthEnabled) {
      // Its list is disabled on the page: `widths` may only repeat the frame's own value.
      if (key != "widths" || std::strtof(usbItem->c_str(), nullptr) != s.usbTouchWidth) {
        Fail("the USB touch width is fixed on this frame");
        return kExitFailed;
      }
      // Reset so the page is not asked to select a width its control does not allow; the frame
      // keeps its own value.
      usbItem.reset();
    }
  }
  // This text is for the messages; a side that is not being changed shows the frame's current
  // width.
  const std::string wanted = (uartItem ? *uartItem : WidthText(s.uartTouchWidth)) + "," +
                             (usbItem ? *usbItem : WidthText(s.usbTouchWidth));
  if (uartItem) page.OnUartWidthSelected(*uartItem);
  // The USB width is sent only if the serial one was not put back, so a refused pair stops after
  // its first half.
  if (usbItem && !host.pushed) page.OnUsbWidthSelected(*usbItem);
  // The page puts a refused pair back.
  if (host.pushed) return FailChange("touch widths " + wanted);
  // This is read from the state after the page's handlers ran, so it shows what the page now
  // holds.
  const std::string shown = key == "widths"       ? wanted
                            : key == "uart-width" ? WidthText(s.uartTouchWidth)
                                                  : WidthText(s.usbTouchWidth);
  std::printf("%s set to %s\n", key.c_str(), shown.c_str());
  return kExitOk;
}

int SetUsbIds(TouchSettings& page, CliHost& host, const DeviceInfo& info, const std::string& key,
              const std::string& value) {
  const TouchSettingsState& s = page.State();
  // The page shows its update control only from kUsbIdsMinVersion on; without that control the
  // command stops before OnUpdateVid is called.
  if (!s.updateVidShown) {
    Fail("firmware " + info.versionText + " does not take new USB ids (from " +
         std::to_string(kUsbIdsMinVersion) + " on)");
    return kExitFailed;
  }
  if (key == "vid") {
    // OnUpdateVid always takes both ids, so the one not named keeps its current text.
    page.OnUpdateVid(value, s.pidText);
  } else {
    page.OnUpdateVid(s.vidText, value);
  }
  // The outcome is read from what the page left behind, in this order: a status error, then a
  // message, then whether a restart chord was sent.
  const std::string& status = s.statusText;
  if (status == "VID ERROR" || status == "PID ERROR") {
    Fail(status + ": four of 0-9 and A-F (capitals), and not FFFF");
    return kExitUsage;
  }
  if (!host.message.empty()) {
    std::printf("%s\n", host.message.c_str());
    return kExitOk;
  }
  if (host.chord == 0) {
    // With no message and no chord, the ids were not written.
    return FailChange("USB ids " + s.vidText + " & " + s.pidText + " (" + status + ")");
  }
  std::printf("USB ids %s & %s written; the frame restarts to take them\n", s.vidText.c_str(),
              s.pidText.c_str());
  return kExitOk;
}

// Key and word values are checked without the frame first, then the frame is read and the page
// loads its settings, and only a fully read page is changed.
int SetCommand(const std::string& key, const std::string& value, bool yes) {
  if (!KnownKey(key)) {
    Fail("unknown setting " + key + "; " + kSetUsage);
    return kExitUsage;
  }
  int code = 0;
  if (!CheckFixedValue(key, value, code)) return kExitUsage;

  DeviceInfo info;
  if (const int r = QueryDeviceInfo(*GetTouchDevice(), info); r != kOk) {
    FailNoFrame(r);
    return kExitFailed;
  }
  CliHost host(yes);
  TouchSettings page(*GetTouchDevice(), host);
  page.LoadSettings(info);
  // A change is made against what the page read: not against values it could not read.
  if (ReportUnread(page)) {
    Fail("nothing changed");
    return kExitFailed;
  }
  // This is cleared after LoadSettings so that controls filled in while loading are not taken for
  // a rollback of the change.
  host.pushed = false;
  const TouchSettingsState& s = page.State();

  if (key == "rotation") {
    page.OnRotation(code);
    return Changed(host, key, value);
  }
  if (key == "reverse") {
    page.OnReverse(code);
    return Changed(host, key, WordOf(kOnOff, code));
  }
  if (key == "mode") {
    // This is taken before the change, because after an accepted mode change the lock is reported
    // as off.
    const bool wasLocked = s.lockSupported != 0 && s.lockTouchMode != 0;
    // code is the radio index, while the state's touchMode holds the wire value, which is one
    // more: "multi" is 2 and counts as accepted when touchMode reads 3.
    page.OnTouchMode(code);
    // The page also redraws the lock box after an accepted change, so the mode tells.
    if (s.touchMode != code + 1) return FailChange(key + " " + value);
    std::printf("%s set to %s\n", key.c_str(), WordOf(kModes, code));
    if (wasLocked) std::printf("the touch mode lock is off now\n");
    return kExitOk;
  }
  if (key == "lock") {
    if (s.lockSupported == 0) {
      Fail("the frame has no touch mode lock (" + std::string(kNotSupported) + ")");
      return kExitFailed;
    }
    page.OnLockTouchMode(code);
    // declined is set when the page's question was answered no, which happens whenever --yes is
    // missing.
    if (host.declined) {
      Fail("changing the lock needs --yes");
      return kExitUsage;
    }
    return Changed(host, key, WordOf(kOnOff, code));
  }
  if (key == "uart") {
    page.OnUartMode(code);
    return Changed(host, key, WordOf(kUartModes, code));
  }
  // Every other known key is a width key, so SetWidths gets widths, uart-width or usb-width.
  if (key == "vid" || key == "pid") return SetUsbIds(page, host, info, key, value);
  return SetWidths(page, host, key, value);
}

// Shared by settings and settings set: the parser writes it and both callbacks read it.
struct SettingsOptions {
  bool asJson = false;
  std::string key;
  std::string value;
  bool yes = false;
};

int SettingsCommand(bool asJson) {
  DeviceInfo info;
  if (const int r = QueryDeviceInfo(*GetTouchDevice(), info); r != kOk) {
    if (asJson) PrintJson(json{{"connected", false}, {"error", r}});
    FailNoFrame(r);
    return kExitFailed;
  }
  // No question is expected while only reading; any question would be answered no.
  CliHost host(false);
  TouchSettings page(*GetTouchDevice(), host);
  page.LoadSettings(info);
  if (asJson) {
    json out = SettingsJson(page, info);
    out["connected"] = true;
    PrintJson(out);
  } else {
    PrintSettings(page, info);
  }
  // The settings are printed even when some reads failed; the failures are then reported and the
  // command exits with a failure.
  return ReportUnread(page) ? kExitFailed : kExitOk;
}

}  // namespace

void AddSettingsCommands(CommandLine& line) {
  auto o = std::make_shared<SettingsOptions>();
  CLI::App* settings = line.Add(nullptr, "settings", "settings [--json]",
                                "the frame's touch settings as the touch settings page reads them");
  settings->add_flag("--json", o->asJson, "print as JSON");
  line.Runs(settings, Needs::kFrame, [o] { return SettingsCommand(o->asJson); });

  CLI::App* set = line.Add(settings, "set", "settings set KEY VALUE [--yes]",
                           "change one setting by the touch settings page's rules");
  line.Completes(
      set->add_option(
             "KEY", o->key,
             "rotation, reverse, mode, lock, uart, widths, uart-width, usb-width, vid or pid")
          ->type_name("")
          ->required(),
      Words(kKeys));
  set->add_option("VALUE", o->value, "its new value")->type_name("")->required();
  set->add_flag("--yes", o->yes, "answer yes to the page's question (lock)");
  line.Runs(set, Needs::kFrame, [o] {
    // --json belongs to settings, so it can be given together with set, and set rejects it here.
    if (o->asJson) {
      Fail("--json is for showing the settings, not with set");
      return kExitUsage;
    }
    return SetCommand(o->key, o->value, o->yes);
  });
}

}  // namespace ostrel::cli
