// WindowDrag: moves a frameless window by a press-and-drag on the window itself (presses that
// a child takes never reach it), in its top band or anywhere. It asks the window system first
// and moves the window by hand where that is refused (offscreen, Xvfb).
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

namespace ostrel::ui {

class WindowDrag : public QObject {
 public:
  // Drags `window` by presses in its top `bandHeight` pixels, or anywhere when 0. Owned by the
  // window.
  explicit WindowDrag(QWidget* window, int bandHeight = 0);

  bool Dragging() const { return dragging_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  int bandHeight_;
  bool dragging_ = false;
  QPoint grabOffset_;  // cursor minus window position at the press
};

}  // namespace ostrel::ui
