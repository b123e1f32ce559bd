/*
 * Keeps the touch settings page's values in s_. LoadSettings loads them from the frame and records
 * each failed read in loadFailures_. Each On handler shows the new choice at once and writes it to
 * the frame. On a refusal it puts back the last known value, or no choice when Read says that
 * value was never read, then calls PushControls. Successful writes drop their step from the
 * failures through MarkRead.
 */
#include "config/touch_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "link/commands.h"
#include "link/errors.h"
#include "platform/ui_text.h"

namespace ostrel {

namespace {

constexpr const char* kStandardWidths[] = {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "6.5",
                                           "7.0", "7.5", "8.0", "8.5", "9.0", "9.5", "10.0"};

constexpr const char* kLockCaption = OSTREL_TR("ostrel", "Lock Touch Mode");
constexpr const char* kSettingsCaption = OSTREL_TR("ostrel", "Touch settings");
constexpr const char* kLockTexts[] = {
    OSTREL_TR("ostrel", "Single point mouse mode, only one point!"),
    OSTREL_TR("ostrel",
              "Single touch mode, only single touch, can not be used in XP and other single point "
              "systems!"),
    OSTREL_TR("ostrel",
              "Multi touch mode, touch can not be used in XP and other single point systems!")};
constexpr const char* kUnlockText =
    OSTREL_TR("ostrel", "Automatic identification system, select the appropriate touch mode!");

int HexValue(const std::string& text) {
  // Parses as many leading hex digits as there are; text with none gives 0.
  return static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
}

}  // namespace

bool IsValidUsbIdText(const std::string& text) {
  // Only exactly four upper-case hex digits pass: "1A2B" does, while "1a2b" and "FFFF" do not.
  if (text.size() != 4 || text == "FFFF") return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

void BuildWidthList(float width, std::vector<std::string>& items, int& selection) {
  items.clear();
  selection = -1;
  // A width that was not read gives an empty list and no selection.
  if (width == kNoTouchWidth) return;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(width));
  const std::string shown = buf;
  bool standard = false;
  for (const char* w : kStandardWidths) standard = standard || shown == w;
  // A non-standard width goes first: 3.3 gives "3.3" then the fourteen standards, selected at 0,
  // while 6.5 gives only the standards, selected at 6.
  if (!standard) items.push_back(shown);
  for (const char* w : kStandardWidths) items.emplace_back(w);
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Matches by prefix and takes the first match.
    if (items[i].rfind(shown, 0) == 0) {
      selection = static_cast<int>(i);
      break;
    }
  }
}

void TouchSettings::LoadSettingsFromFrame() {
  DeviceInfo info;
  // A missing record still leaves a usable page; the reads below say what is missing.
  const int r = QueryDeviceInfo(device_, info);
  LoadSettings(info);
  if (r != kOk) {
    // LoadSettings cleared the list, so the info failure is added after it, at the front; the box
    // is shown only when the info was read and other reads failed.
    loadFailures_.insert(loadFailures_.begin(), {"device information", r});
  } else if (!loadFailures_.empty()) {
    host_.ShowMessage(Tr(kNotEverythingRead) + StepFailureLines(loadFailures_), kSettingsCaption);
  }
}

void TouchSettings::MarkRead(const char* what) {
  // After a successful write the value is known, so a later refused write reverts to it instead of
  // to no choice.
  std::erase_if(loadFailures_, [&](const ConfigStepFailure& f) { return f.step == what; });
}

bool TouchSettings::Read(const char* what) const {
  return std::none_of(loadFailures_.begin(), loadFailures_.end(),
                      [&](const ConfigStepFailure& f) { return f.step == what; });
}

void TouchSettings::LoadSettings(const DeviceInfo& info) {
  info_ = info;
  s_.usbWidthEnabled = info_.wFlag;
  loadFailures_.clear();
  const auto note = [&](const char* what, int code) { return NoteStep(loadFailures_, what, code); };

  s_.rotationRead = 0;
  const bool rotationRead = note("rotation", GetRotation(device_, s_.rotationRead));
  note("reverse", GetReverse(device_, s_.reverse));

  s_.lockSupported = 0;
  const bool modeRead =
      note("touch mode", GetTouchMode(device_, s_.touchMode, s_.lockTouchMode, s_.lockSupported));
  // Without lock support the lock box shows unlocked, whatever the read gave.
  if (s_.lockSupported == 0) {
    s_.lockTouchMode = 0;
  }

  s_.uartMode = 0;
  const bool uartRead = note("serial mode", GetUartMode(device_, s_.uartMode));

  // A failed read must not leave the previous frame's widths on show.
  s_.uartTouchWidth = kNoTouchWidth;
  s_.usbTouchWidth = kNoTouchWidth;
  note("touch widths", GetTouchWidths(device_, s_.uartTouchWidth, s_.usbTouchWidth));

  // A value that was not read selects no choice.
  s_.rotationIndex = rotationRead ? s_.rotationRead : -1;
  // Touch modes count from 1 and choices from 0: mode 2 selects index 1.
  s_.touchModeIndex = modeRead ? s_.touchMode - 1 : -1;
  s_.uartModeIndex = uartRead ? s_.uartMode : -1;

  const std::string& ids = info_.vidPidText;
  // The VID is the first four characters and the PID the last four; a text shorter than four gives
  // the whole text to both.
  s_.vidText = ids.substr(0, 4);
  s_.pidText = ids.size() >= 4 ? ids.substr(ids.size() - 4) : ids;
  s_.currentVid = HexValue(s_.vidText);
  s_.currentPid = HexValue(s_.pidText);

  s_.updateVidShown = VersionNumber(info_) >= kUsbIdsMinVersion;

  BuildWidthList(s_.uartTouchWidth, s_.uartWidthItems, s_.uartWidthSelection);
  BuildWidthList(s_.usbTouchWidth, s_.usbWidthItems, s_.usbWidthSelection);
  host_.PushControls();
}

void TouchSettings::OnRotation(int index) {
  s_.rotationIndex = index;
  if (SetRotation(device_, index) != kOk) {
    s_.rotationIndex = Read("rotation") ? s_.rotationRead : -1;
    host_.PushControls();
  }
}

void TouchSettings::OnReverse(int flag) {
  s_.reverse = flag;
  if (SetReverse(device_, flag) != kOk) {
    // A refused write shows the opposite state: any non-zero flag reverts to 0, and zero to 1.
    s_.reverse = flag != 0 ? 0 : 1;
    host_.PushControls();
  }
}

void TouchSettings::OnTouchMode(int index) {
  s_.touchModeIndex = index;
  // A mode change always drops the lock on the frame.
  if (SetTouchModeChecked(device_, index + 1, 0) == kOk) {
    s_.touchMode = index + 1;
    MarkRead("touch mode");
    if (s_.lockTouchMode != 0) {
      // The frame is unlocked now; the box must not say otherwise.
      s_.lockTouchMode = 0;
      host_.PushControls();
    }
  } else {
    s_.touchModeIndex = Read("touch mode") ? s_.touchMode - 1 : -1;
    host_.PushControls();
  }
}

void TouchSettings::OnLockTouchMode(int ticked) {
  s_.lockTouchMode = ticked;
  if (ticked != 0) {
    const int i = s_.touchModeIndex;
    // The warning follows the shown mode; an index outside 0..2 uses the first text.
    const char* text = i >= 0 && i <= 2 ? kLockTexts[i] : kLockTexts[0];
    if (!host_.AskYesNo(text, kLockCaption)) {
      s_.lockTouchMode = 0;
      host_.PushControls();
      return;
    }
  } else if (!host_.AskYesNo(kUnlockText, kLockCaption)) {
    s_.lockTouchMode = 1;
    host_.PushControls();
    return;
  }
  if (SetTouchModeChecked(device_, s_.touchModeIndex + 1, s_.lockTouchMode) != kOk) {
    // A refused write flips the box back to its state before the tick.
    s_.lockTouchMode = s_.lockTouchMode != 0 ? 0 : 1;
    host_.PushControls();
  }
}

void TouchSettings::OnUartMode(int index) {
  s_.uartModeIndex = index;
  if (SetUartMode(device_, index) == kOk) {
    s_.uartMode = index;
    MarkRead("serial mode");
  } else {
    s_.uartModeIndex = Read("serial mode") ? s_.uartMode : -1;
    host_.PushControls();
  }
}

namespace {

// Exact text match; -1 when absent.
int IndexOf(const std::vector<std::string>& items, const std::string& text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == text) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// Both widths travel together; a refused pair puts the changed list back.
void TouchSettings::OnWidthSelected(bool usb, const std::string& text) {
  float& width = usb ? s_.usbTouchWidth : s_.uartTouchWidth;
  int& selection = usb ? s_.usbWidthSelection : s_.uartWidthSelection;
  const float previous = width;
  // The text is parsed into the width before the write, "7.5" giving 7.5; `previous` is what a
  // refusal puts back.
  width = std::strtof(text.c_str(), nullptr);
  if (SetTouchWidths(device_, s_.uartTouchWidth, s_.usbTouchWidth) == kOk) {
    // The selection moves only on success; a refusal restores just the width.
    selection = IndexOf(usb ? s_.usbWidthItems : s_.uartWidthItems, text);
  } else {
    width = previous;
    host_.PushControls();
  }
}

void TouchSettings::OnUartWidthSelected(const std::string& text) {
  OnWidthSelected(false, text);
}

void TouchSettings::OnUsbWidthSelected(const std::string& text) {
  OnWidthSelected(true, text);
}

void TouchSettings::OnUpdateVid(const std::string& vidText, const std::string& pidText) {
  // The typed texts are kept even when invalid, so the boxes show what was entered beside the
  // error.
  s_.vidText = vidText;
  s_.pidText = pidText;
  if (!IsValidUsbIdText(vidText)) {
    s_.statusText = OSTREL_TR("ostrel", "VID ERROR");
    return;
  }
  if (!IsValidUsbIdText(pidText)) {
    s_.statusText = OSTREL_TR("ostrel", "PID ERROR");
    return;
  }
  const int vid = HexValue(vidText);
  const int pid = HexValue(pidText);
  // Unchanged ids are reported as saved without writing or restarting.
  if (vid == s_.currentVid && pid == s_.currentPid) {
    host_.ShowMessage(OSTREL_TR("ostrel", "Successfully saved to device"),
                      OSTREL_TR("ostrel", "Touch settings"));
    return;
  }
  s_.statusText.clear();
  if (WriteUsbIdsChecked(device_, static_cast<std::uint32_t>(vid),
                         static_cast<std::uint32_t>(pid)) != kOk) {
    // Restarting now would bring the frame back with its old ids and hide the failure.
    s_.statusText = OSTREL_TR("ostrel", "WRITE FAILED");
    return;
  }
  // A frame may restart before its reply leaves, so the restart's result says nothing.
  RestartFrame(device_);
  // Hands the page over with Alt+Q once the frame has been told to restart.
  host_.SendAltChord('Q');
}

}  // namespace ostrel
