// HotkeyPage: the hotkey page without its window. It reads the zone counts and the lock from
// the frame, lays out the preview of the two zone columns with the zone whose hotkey fired
// last, and runs the page's actions: apply the counts, start the position calibration, save the
// frame's hotkeys to a HotKey file, load one into the frame, and edit the key combinations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hotkeys/pixel_geometry.h"
#include "hotkeys/records.h"
#include "link/device_info.h"
#include "link/touch_device.h"

namespace ostrel {

// Control numbers the page's checks name when they send the focus back.
inline constexpr int kLeftCountControl = 2500;
inline constexpr int kRightCountControl = 2501;
inline constexpr int kGapControl = 2504;

inline constexpr int kMaxZoneCount = 50;
inline constexpr int kMaxGapMm = 100;
// The selected zone when no zone is selected.
inline constexpr int kNoZone = 50;
// What a repaint of the preview covers.
inline constexpr PixelRect kHotkeyPreviewArea{290, 20, 1004, 584};

// What the page needs from its window.
class HotkeyPageHost {
 public:
  virtual ~HotkeyPageHost() = default;
  // Copy the page's state into the controls (counts, gap, lock box and its visibility).
  virtual void PushControls() = 0;
  // The preview needs painting. Also called on the link's reader thread.
  virtual void RepaintPreview() = 0;
  // The standard range message for a field, after which the focus returns to `control`.
  virtual void ShowFieldMessage(int control, const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // The save dialog proposing `fileName`, the open dialog: the chosen path, or none.
  virtual std::optional<std::string> AskSavePath(const std::string& fileName) = 0;
  virtual std::optional<std::string> AskOpenPath() = 0;
  // The slot box on a copy of the combinations: the edited copy on OK, none on Cancel.
  virtual std::optional<ComboArray> EditCombos(int left, int right, const ComboArray& combos) = 0;
  // Hands the counts, the gap and the lock flag to the position calibration.
  virtual void StartCalibration(int lock, int right, int left, int gapMm) = 0;
};

struct HotkeyPageState {
  int left = 0;
  int right = 0;
  int gapMm = 0;
  int lock = 0;
  bool lockBoxShown = false;
  unsigned leftZoneHeight = 0;   // hL
  unsigned rightZoneHeight = 0;  // hR
};

// The texts of the three number fields and the lock box, as the window holds them.
struct HotkeyPageControls {
  std::string left;
  std::string right;
  std::string gapMm;
  bool lock = false;
};

struct HotkeyPreview {
  PixelRect area;               // what a repaint covers
  std::vector<PixelRect> left;  // outlined, white inside
  std::vector<PixelRect> right;
  std::optional<PixelRect> fired;  // filled in the band colour
  std::optional<PixelText> firedText;
};

// "请输入一个 0 至 50 之间的整数。"
std::string RangeMessage(int low, int high);
// "HotKey_" and the model text, at most 259 characters, without path separators.
std::string ProposedHotKeyFileName(const std::string& modelText);
// Whether the frame's firmware has the hotkey lock.
bool HasHotkeyLock(int versionNumber);

class HotkeyPage {
 public:
  HotkeyPage(CTouchDevice& device, HotkeyPageHost& host);
  ~HotkeyPage();
  HotkeyPage(const HotkeyPage&) = delete;
  HotkeyPage& operator=(const HotkeyPage&) = delete;

  // Installs the page's hotkey handler on the link and reads the frame.
  void Initialise();
  void RefreshFromFrame();

  // Checks and takes the controls' values; false (nothing taken) after a range message.
  bool ReadControls(const HotkeyPageControls& controls);

  // 1040 "确定".
  void OnApply(const HotkeyPageControls& controls);
  // 1039 "定位".
  void OnLocate(const HotkeyPageControls& controls);
  // 1043 "获取快捷键信息".
  void OnSave();
  // 1044 "导入到设备".
  void OnLoad();
  // 1076 "配置热键".
  void OnEditCombos();

  // A zone's hotkey fired (the link's reader thread).
  void OnHotkeyFired(int zone, const KeyCombo& keys);
  // The frame has gone: the hotkey that fired last was another frame's.
  void ForgetFiredHotkey();

  const HotkeyPageState& State() const { return s_; }
  const ComboArray& Combos() const { return combos_; }
  const DeviceInfo& Info() const { return info_; }
  int SelectedZone() const;
  KeyCombo FiredCombo() const;
  HotkeyPreview Preview() const;

 private:
  struct Fired;
  void ComputeHeights();
  // Reads every zone into the combos (and `zones`); on a failed read says so, ending with
  // `nothingDone`.
  bool ReadAllZones(ZoneArray* zones, const char* nothingDone);

  CTouchDevice& device_;
  HotkeyPageHost& host_;
  std::shared_ptr<Fired> fired_;
  DeviceInfo info_;
  HotkeyPageState s_;
  ComboArray combos_{};
  bool handlerInstalled_ = false;
};

}  // namespace ostrel
