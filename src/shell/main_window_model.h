// MainWindowModel: the main window's rules without the window. It keeps the current page, the
// visible page group and the pressed page button, and answers every button, hotkey and
// synthesized Alt chord with the list of page actions the window runs, in order.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "link/touch_device.h"

namespace ostrel {

// Control ids of the main window.
enum MainWindowControl : int {
  kButtonMinimise = 1009,
  kButtonAbout = 1025,
  kButtonClose = 1018,
  kButtonHome = 1019,
  kButtonBarChart = 1021,
  kButtonPenBox = 1027,
  kButtonHotkeys = 1057,
  kButtonAdvanced = 1024,
  kButtonLink = 1067,
};

// The pages ShowPage knows; other numbers only become the current page number.
inline constexpr int kPageHome = 0;
inline constexpr int kPageBarChart = 1;
inline constexpr int kPagePenBox = 3;
inline constexpr int kPageAdvanced = 4;
inline constexpr int kPageHotkeys = 9;

enum class PageGroup { kHome, kBarChart, kPenBox, kAdvanced, kHotkeys };

// The page buttons, each with the page it shows.
struct PageButton {
  int control;
  int page;
  PageGroup group;
};
inline constexpr std::array<PageButton, 5> kPageButtons = {{
    {kButtonHome, kPageHome, PageGroup::kHome},
    {kButtonBarChart, kPageBarChart, PageGroup::kBarChart},
    {kButtonPenBox, kPagePenBox, PageGroup::kPenBox},
    {kButtonHotkeys, kPageHotkeys, PageGroup::kHotkeys},
    {kButtonAdvanced, kPageAdvanced, PageGroup::kAdvanced},
}};

// What the window does for the model, in the order given.
enum class ShellAction {
  kHomeDetect,                  // home page "重新检测"
  kControlPanelStop,            // control panel "停止" (1001)
  kDeviceCheckHide,             // hide the device check view
  kDeviceCheckStop,             // device check view "停止" (1061)
  kControlPanelStart,           // control panel "开始" (1000)
  kBarChartInitPower,           // the bar-chart view's initPowerRequest flag
  kControlPanelDraw,            // control panel "画图" (1012)
  kControlPanelToggleTouchEn,   // "TouchEN" (1528): toggle, refresh, FD A4 0x08
  kBarChartToggleSmoothing,     // the bar-chart view's smoothing flag
  kAdvancedShowFirmwareUpdate,  // advanced page's sub-page 0
  kUpdateStart,                 // firmware-update page "开始" (1000)
  kUpdateBrowse,                // firmware-update page "浏览" (1004)
  kHotkeyPageRefresh,           // hotkey page RefreshFromFrame
  kSendOnOffToggle,             // FD A5 0x03, sent by the main window itself (SendOnOffToggle)
  kRepaintPageButtons,          // page buttons take their new states
  kRepaintStatusIcon,           // the rectangle (975,100)-(995,120)
  kMinimise,
  kShowAbout,
  kStopBarChartWorker,     // set the view's stop flag and wait for "EVENT"
  kStopDeviceCheckWorker,  // the same for the device check view
  kEndDialog,
};
using ShellEffects = std::vector<ShellAction>;

enum HotkeyModifier : unsigned {
  kModAlt = 0x1,
  kModControl = 0x2,
};

enum class HotkeyGroup {
  kNone,
  kBarChart,  // the control panel is shown first
  kUpdate,    // the advanced page and its firmware-update sub-page are shown first
};

enum class HotkeyAction {
  kBarChartStart,
  kInitPower,
  kDraw,
  kBarChartStop,
  kToggleTouchEn,
  kOnOffToggle,  // FD A5 0x03, sent by the main window itself
  kToggleSmoothing,
  kUpdateStart,
  kUpdateBrowse,
  kShowPenBox,
  kShowHome,
};

struct HotkeyEntry {
  int id;
  unsigned modifiers;
  char key;  // upper-case letter
  HotkeyGroup group;
  HotkeyAction action;
};

inline constexpr std::array<HotkeyEntry, 11> kMainWindowHotkeys = {{
    {1025, kModAlt, 'D', HotkeyGroup::kBarChart, HotkeyAction::kBarChartStart},
    {1026, kModAlt, 'S', HotkeyGroup::kBarChart, HotkeyAction::kInitPower},
    {1027, kModAlt, 'A', HotkeyGroup::kBarChart, HotkeyAction::kDraw},
    {1028, kModAlt, 'F', HotkeyGroup::kBarChart, HotkeyAction::kBarChartStop},
    {1029, kModAlt, 'G', HotkeyGroup::kBarChart, HotkeyAction::kToggleTouchEn},
    {1030, kModAlt, 'W', HotkeyGroup::kBarChart, HotkeyAction::kOnOffToggle},
    {1031, kModControl | kModAlt, 'H', HotkeyGroup::kBarChart, HotkeyAction::kToggleSmoothing},
    {1045, kModAlt, 'X', HotkeyGroup::kUpdate, HotkeyAction::kUpdateStart},
    {1046, kModAlt, 'Z', HotkeyGroup::kUpdate, HotkeyAction::kUpdateBrowse},
    {1055, kModAlt, 'E', HotkeyGroup::kNone, HotkeyAction::kShowPenBox},
    {1056, kModAlt, 'Q', HotkeyGroup::kNone, HotkeyAction::kShowHome},
}};

// Alt+F4, taken for the tool's own windows; no action.
inline constexpr int kAltF4HotkeyId = 83;

inline constexpr int kStatusConnectedPicture = 542;
inline constexpr int kStatusDisconnectedPicture = 543;

const HotkeyEntry* FindHotkey(int id);
// The Alt+letter hotkey (no other modifier), or nullptr.
const HotkeyEntry* FindAltChord(char letter);

class MainWindowModel {
 public:
  // `device` receives the one command the window sends itself (Alt+W); may be null in
  // windows without a frame, where Alt+W then only switches pages.
  explicit MainWindowModel(CTouchDevice* device) : device_(device) {}

  ShellEffects ShowPage(int page);
  ShellEffects OnButton(int control);
  ShellEffects OnHotkey(int id);
  // Whether the hotkey would show another page group than the one on the screen.
  bool HotkeyShowsAnotherPage(int id) const;
  // What a page's hand-over (Alt+D, Alt+X, Alt+Q ...) runs: the action of that hotkey.
  ShellEffects SendAltChord(char letter);
  ShellEffects ConnectionChanged(int connected);
  ShellEffects CloseSequence() const;
  // The window's own command of Alt+W (FD A5 0x03 with the process-wide toggle); its answer
  // is of no interest and the toggle moves on either way.
  void SendOnOffToggle();

  int CurrentPage() const { return currentPage_; }
  PageGroup VisibleGroup() const { return visible_; }
  bool IsVisible(PageGroup group) const { return visible_ == group; }
  // The page button drawn pressed.
  int PressedButton() const { return pressedButton_; }
  bool Connected() const { return connected_ != 0; }
  int StatusPicture() const {
    return connected_ ? kStatusConnectedPicture : kStatusDisconnectedPicture;
  }

 private:
  void RunHotkey(const HotkeyEntry& entry, ShellEffects& out);
  static void Append(ShellEffects& out, const ShellEffects& more);

  CTouchDevice* device_;
  int currentPage_ = kPageHome;
  PageGroup visible_ = PageGroup::kHome;
  // The home page is shown at start, so its button starts pressed.
  int pressedButton_ = kButtonHome;
  int connected_ = 0;
};

}  // namespace ostrel
