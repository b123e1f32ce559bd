// HotkeyFilter: the main window's hotkeys, heard on every window of the tool. It looks at the
// key presses of the whole application before any window does, so a hotkey works from the
// virtual frame's window, from modal boxes and full-screen views, and while no window of the
// tool is the active one; keys of other programs are never taken. When a box or view of the
// tool closes and leaves no window of the tool active (without a window manager the keyboard
// then goes nowhere), the window it was opened from is made active again.
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <functional>
#include <vector>

namespace ostrel::ui {

class HotkeyFilter : public QObject {
 public:
  // Installed on the application for as long as `owner` lives.
  explicit HotkeyFilter(QObject* owner);
  ~HotkeyFilter() override;

  // `action` may be empty: the keys are then only taken away from the windows.
  void Add(QKeyCombination keys, std::function<void()> action);
  // While cleared, keys pass as if there were no hotkeys.
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QKeyCombination keys;
    std::function<void()> action;
  };
  const Entry* Find(const QEvent* event) const;
  void KeepKeyboard(const QWidget* closing);

  std::vector<Entry> entries_;
  bool enabled_ = true;
};

}  // namespace ostrel::ui
