/*
 * An event filter on the window itself starts a move on a left press inside the band. The window
 * system's move is tried first; only when it refuses does the filter keep the press offset and
 * move the window itself on each later mouse move until release.
 */
#include "ui/shell/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace ostrel::ui {

WindowDrag::WindowDrag(QWidget* window, int bandHeight)
    : QObject(window), window_(window), bandHeight_(bandHeight) {
  window->installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() != Qt::LeftButton) return false;
      // position() is window-local, so y at or beyond bandHeight_ lies below the band.
      if (bandHeight_ > 0 && press->position().y() >= bandHeight_) return false;
      QWindow* handle = window_->windowHandle();
      if (handle != nullptr && handle->startSystemMove()) return true;
      dragging_ = true;
      // Press at global (500, 300) with the window at (400, 250) gives offset (100, 50); a move to
      // (520, 310) then places the window at (420, 260).
      grabOffset_ = press->globalPosition().toPoint() - window_->pos();
      return true;
    }
    case QEvent::MouseMove:
      if (dragging_) {
        window_->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - grabOffset_);
      }
      // False, so the window still receives the move.
      return false;
    case QEvent::MouseButtonRelease:
      dragging_ = false;
      return false;
    default:
      return false;
  }
}

}  // namespace ostrel::ui
