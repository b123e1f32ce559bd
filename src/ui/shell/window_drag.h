// WindowDrag: moves a frameless window by a press-and-drag inside a region. It asks the
// window system first and moves the window by hand where that is refused (offscreen, Xvfb).
#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

namespace ostrel::ui {

class WindowDrag {
 public:
  // True when the press started a drag of `window`.
  bool Press(QWidget* window, QMouseEvent* event);
  void Move(QWidget* window, QMouseEvent* event);
  void Release();

  bool Dragging() const { return dragging_; }

 private:
  bool dragging_ = false;
  QPoint grabOffset_;  // cursor minus window position at the press
};

}  // namespace ostrel::ui
