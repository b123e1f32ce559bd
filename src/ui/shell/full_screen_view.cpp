/*
 * A window counts as full-screen by its state flag or by covering its whole screen; pages count as
 * covered under any modal box or such a visible, unminimized window other than main.
 */
#include "ui/shell/full_screen_view.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace ostrel::ui {

bool IsFullScreenView(const QWidget* w) {
  // Popups never count, even when they span the screen.
  if (w == nullptr || !w->isWindow() || (w->windowType() & Qt::Popup) == Qt::Popup) return false;
  if (w->windowState().testFlag(Qt::WindowFullScreen)) return true;
  const QScreen* screen = w->screen();
  // Catches windows sized to the screen without the full-screen flag, e.g. 1920x1080 at 0,0 on a
  // 1920x1080 screen.
  return screen != nullptr && w->geometry().contains(screen->geometry());
}

bool PagesCovered(const QWidget* main) {
  if (QApplication::activeModalWidget() != nullptr) return true;
  for (const QWidget* w : QApplication::topLevelWidgets()) {
    if (w != main && w->isVisible() && !w->isMinimized() && IsFullScreenView(w)) return true;
  }
  return false;
}

}  // namespace ostrel::ui
