// TouchSettings: the touch settings page without its window. It reads the frame's rotation,
// reverse flag, touch mode and lock, serial output mode, touch widths and USB ids, and sends each
// change at once; a refused change puts the control back to the last accepted value.
#pragma once

#include <string>
#include <vector>

#include "config/step_failure.h"
#include "link/device_info.h"
#include "link/touch_device.h"

namespace ostrel {

// Width value meaning "the frame has no width extension".
inline constexpr float kNoTouchWidth = 100.0F;
// Lowest firmware version that takes new USB ids.
inline constexpr int kUsbIdsMinVersion = 4204;

// What the page needs from its window.
class TouchSettingsHost {
 public:
  virtual ~TouchSettingsHost() = default;
  // Yes/No box, warning icon, No as default. True on Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // Plain message box without an icon.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  virtual void SendAltChord(char letter) = 0;
  // The fields changed behind the controls' back: show them again.
  virtual void PushControls() = 0;
};

struct TouchSettingsState {
  int reverse = 0;
  int rotationRead = 0;
  int rotationIndex = 0;
  int touchMode = 1;
  int touchModeIndex = 0;
  int lockTouchMode = 0;
  int lockSupported = 0;
  int uartMode = 0;
  int uartModeIndex = 0;
  std::string vidText;
  std::string pidText;
  int currentVid = 0;
  int currentPid = 0;
  float uartTouchWidth = kNoTouchWidth;
  float usbTouchWidth = kNoTouchWidth;
  // Control enablement and visibility.
  bool usbWidthEnabled = false;
  bool updateVidShown = false;
  // Drop-down lists and their selection (-1: none).
  std::vector<std::string> uartWidthItems;
  int uartWidthSelection = -1;
  std::vector<std::string> usbWidthItems;
  int usbWidthSelection = -1;
  // The red status text beside "更新VID".
  std::string statusText = " ";
};

// Exactly four of 0-9 / A-F, and not FFFF.
bool IsValidUsbIdText(const std::string& text);

// The entries of a width list and the selected index; empty for kNoTouchWidth.
void BuildWidthList(float width, std::vector<std::string>& items, int& selection);

class TouchSettings {
 public:
  TouchSettings(CTouchDevice& device, TouchSettingsHost& host) : device_(device), host_(host) {}

  // Queries the device information first, then reads the settings; a box lists the reads
  // that failed when the frame answered the query.
  void LoadSettingsFromFrame();
  // The reading part alone, with an already filled device record.
  void LoadSettings(const DeviceInfo& info);

  // Control actions; the argument is the control's new value.
  void OnRotation(int index);
  void OnReverse(int flag);
  void OnTouchMode(int index);
  void OnLockTouchMode(int ticked);
  void OnUartMode(int index);
  void OnUartWidthSelected(const std::string& text);
  void OnUsbWidthSelected(const std::string& text);
  void OnUpdateVid(const std::string& vidText, const std::string& pidText);

  const TouchSettingsState& State() const { return s_; }
  const DeviceInfo& Info() const { return info_; }
  // The reads of the last load that failed or were refused, in the order read; their values
  // are not the frame's (their choices are -1).
  const std::vector<ConfigStepFailure>& LoadFailures() const { return loadFailures_; }
  // The read named `what` ("rotation", "reverse", "touch mode", "serial mode", "touch widths")
  // gave the frame's value.
  bool Read(const char* what) const;

 private:
  void OnWidthSelected(bool usb, const std::string& text);
  // A value the frame took is known from then on, read or not.
  void MarkRead(const char* what);

  CTouchDevice& device_;
  TouchSettingsHost& host_;
  DeviceInfo info_;
  TouchSettingsState s_;
  std::vector<ConfigStepFailure> loadFailures_;
};

}  // namespace ostrel
