/*
 * Turns window events into ordered lists of ShellAction values and keeps the page state the window
 * draws from, without touching the window itself. Buttons go through OnButton, hotkey ids through
 * OnHotkey, and Alt+letter chords through SendAltChord. The last two share RunHotkey, which first
 * switches to the page group the hotkey needs and then appends the hotkey's own action. ShowPage
 * is the only place that changes the current page, the visible group and the pressed button, so
 * those changes always come with the effects that repaint them.
 */
#include "shell/main_window_model.h"

#include <cctype>

#include "link/commands.h"

namespace ostrel {
namespace {

const PageButton* ButtonOfPage(int page) {
  for (const PageButton& b : kPageButtons) {
    if (b.page == page) return &b;
  }
  return nullptr;
}

}  // namespace

const HotkeyEntry* FindHotkey(int id) {
  for (const HotkeyEntry& e : kMainWindowHotkeys) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const HotkeyEntry* FindAltChord(char letter) {
  // The letter is upper-cased, so 'd' and 'D' both find Alt+D. Modifiers must equal kModAlt
  // exactly, so the Control+Alt+H entry is never found here.
  const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const HotkeyEntry& e : kMainWindowHotkeys) {
    if (e.modifiers == kModAlt && e.key == key) return &e;
  }
  return nullptr;
}

void MainWindowModel::Append(ShellEffects& out, const ShellEffects& more) {
  out.insert(out.end(), more.begin(), more.end());
}

ShellEffects MainWindowModel::ShowPage(int page) {
  // Showing the page that is already current emits nothing at all, not even the stop actions.
  if (page == currentPage_) return {};
  ShellEffects out;
  const PageButton* button = ButtonOfPage(page);
  if (button != nullptr) {
    visible_ = button->group;
    // Every page switch starts the bar-chart test from its stopped state.
    if (page == kPageHome) {
      out = {ShellAction::kHomeDetect, ShellAction::kControlPanelStop};
    } else {
      out = {ShellAction::kControlPanelStop};
    }
    pressedButton_ = button->control;
    out.push_back(ShellAction::kRepaintPageButtons);
    // The device check view is hidden and stopped on every switch except a switch to the home
    // page.
    if (page != kPageHome) {
      out.push_back(ShellAction::kDeviceCheckHide);
      out.push_back(ShellAction::kDeviceCheckStop);
    }
  }
  // This is set even when no button matched, so an unknown page number becomes current with no
  // effects, while the visible group and the pressed button stay as they were.
  currentPage_ = page;
  return out;
}

ShellEffects MainWindowModel::OnButton(int control) {
  switch (control) {
    case kButtonMinimise:
      return {ShellAction::kMinimise};
    case kButtonAbout:
      return {ShellAction::kShowAbout};
    case kButtonClose:
      return CloseSequence();
    case kButtonHome:
      return ShowPage(kPageHome);
    case kButtonBarChart:
      return ShowPage(kPageBarChart);
    case kButtonPenBox:
      return ShowPage(kPagePenBox);
    case kButtonAdvanced:
      return ShowPage(kPageAdvanced);
    case kButtonHotkeys: {
      // The refresh comes before the page switch, so it still runs when the hotkeys page is
      // already current and ShowPage returns nothing.
      ShellEffects out = {ShellAction::kHotkeyPageRefresh};
      Append(out, ShowPage(kPageHotkeys));
      return out;
    }
    default:
      return {};
  }
}

ShellEffects MainWindowModel::OnHotkey(int id) {
  ShellEffects out;
  if (const HotkeyEntry* entry = FindHotkey(id)) RunHotkey(*entry, out);
  return out;
}

bool MainWindowModel::HotkeyShowsAnotherPage(int id) const {
  // Runs the hotkey on a copy so this model stays unchanged, and discards the effects. RunHotkey
  // only lists actions and never calls the device, so the probe sends nothing.
  MainWindowModel probe = *this;
  probe.OnHotkey(id);
  return probe.VisibleGroup() != VisibleGroup();
}

ShellEffects MainWindowModel::SendAltChord(char letter) {
  ShellEffects out;
  if (const HotkeyEntry* entry = FindAltChord(letter)) RunHotkey(*entry, out);
  return out;
}

void MainWindowModel::RunHotkey(const HotkeyEntry& entry, ShellEffects& out) {
  switch (entry.group) {
    case HotkeyGroup::kBarChart:
      // The page switch happens only when needed: Alt+D while the bar chart is already visible
      // yields just kControlPanelStart.
      if (!IsVisible(PageGroup::kBarChart)) Append(out, ShowPage(kPageBarChart));
      break;
    case HotkeyGroup::kUpdate:
      if (!IsVisible(PageGroup::kAdvanced)) Append(out, ShowPage(kPageAdvanced));
      // Also from another sub-page of the advanced page: an update is never run out of sight.
      out.push_back(ShellAction::kAdvancedShowFirmwareUpdate);
      break;
    case HotkeyGroup::kNone:
      break;
  }

  switch (entry.action) {
    case HotkeyAction::kBarChartStart:
      out.push_back(ShellAction::kControlPanelStart);
      break;
    case HotkeyAction::kInitPower:
      out.push_back(ShellAction::kBarChartInitPower);
      break;
    case HotkeyAction::kDraw:
      out.push_back(ShellAction::kDeviceCheckStop);
      out.push_back(ShellAction::kControlPanelDraw);
      break;
    case HotkeyAction::kBarChartStop:
      out.push_back(ShellAction::kControlPanelStop);
      break;
    case HotkeyAction::kToggleTouchEn:
      out.push_back(ShellAction::kControlPanelToggleTouchEn);
      break;
    case HotkeyAction::kOnOffToggle:
      // After the page switch of the group rule, like every other action of a hotkey.
      out.push_back(ShellAction::kSendOnOffToggle);
      break;
    case HotkeyAction::kToggleSmoothing:
      out.push_back(ShellAction::kBarChartToggleSmoothing);
      break;
    case HotkeyAction::kUpdateStart:
      out.push_back(ShellAction::kUpdateStart);
      break;
    case HotkeyAction::kUpdateBrowse:
      out.push_back(ShellAction::kUpdateBrowse);
      break;
    case HotkeyAction::kShowPenBox:
      // Hotkeys of group kNone reach their page through the action itself, with the same no-op
      // when that page is already current.
      Append(out, ShowPage(kPagePenBox));
      break;
    case HotkeyAction::kShowHome:
      Append(out, ShowPage(kPageHome));
      break;
  }
}

ShellEffects MainWindowModel::ConnectionChanged(int connected) {
  // Any nonzero value counts as connected, both for Connected() and for StatusPicture().
  connected_ = connected;
  return {ShellAction::kRepaintStatusIcon};
}

void MainWindowModel::SendOnOffToggle() {
  if (device_ != nullptr) ostrel::SendOnOffToggle(*device_);
}

ShellEffects MainWindowModel::CloseSequence() const {
  // Both workers are stopped before the dialog ends.
  return {ShellAction::kStopBarChartWorker, ShellAction::kStopDeviceCheckWorker,
          ShellAction::kEndDialog};
}

}  // namespace ostrel
