#include "ui/shell/window_drag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace ostrel::ui {

bool WindowDrag::Press(QWidget* window, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  QWindow* handle = window->windowHandle();
  if (handle != nullptr && handle->startSystemMove()) return true;
  dragging_ = true;
  grabOffset_ = event->globalPosition().toPoint() - window->pos();
  return true;
}

void WindowDrag::Move(QWidget* window, QMouseEvent* event) {
  if (!dragging_) return;
  window->move(event->globalPosition().toPoint() - grabOffset_);
}

void WindowDrag::Release() {
  dragging_ = false;
}

}  // namespace ostrel::ui
