// The keys a dialog of the tool swallows so that they neither close nor confirm it.
#pragma once

#include <QKeyEvent>

namespace ostrel::ui {

inline bool IsEnterKey(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// Escape or Enter.
inline bool IsDialogKey(const QKeyEvent* event) {
  return IsEnterKey(event) || event->key() == Qt::Key_Escape;
}

}  // namespace ostrel::ui
