#include "ui/shell/hotkey_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ostrel::ui {

namespace {

// Modifiers a hotkey is told apart by; the keypad flag and the group switch are not.
constexpr Qt::KeyboardModifiers kChordModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

HotkeyFilter::HotkeyFilter(QObject* owner) : QObject(owner) {
  QApplication::instance()->installEventFilter(this);
}

HotkeyFilter::~HotkeyFilter() {
  if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
}

void HotkeyFilter::Add(QKeyCombination keys, std::function<void()> action) {
  entries_.push_back({keys, std::move(action)});
}

const HotkeyFilter::Entry* HotkeyFilter::Find(const QEvent* event) const {
  const auto* key = static_cast<const QKeyEvent*>(event);
  const QKeyCombination pressed(key->modifiers() & kChordModifiers, Qt::Key(key->key()));
  for (const Entry& e : entries_) {
    if (e.keys == pressed) return &e;
  }
  return nullptr;
}

void HotkeyFilter::KeepKeyboard(const QWidget* closing) {
  QPointer<QWidget> opener =
      closing->parentWidget() != nullptr ? closing->parentWidget()->window() : nullptr;
  QPointer<QWidget> main = qobject_cast<QWidget*>(parent());
  QPointer<const QWidget> hidden = closing;
  // After the window system has dealt with the closing window. A window shown again meanwhile
  // (the virtual frame's window going above a view) has not closed.
  QTimer::singleShot(0, this, [opener, main, hidden] {
    if (QApplication::activeWindow() != nullptr || QApplication::activePopupWidget() != nullptr ||
        (hidden != nullptr && hidden->isVisible())) {
      return;
    }
    QWidget* next = !opener.isNull() && opener->isVisible() ? opener.data() : main.data();
    if (next != nullptr && next->isVisible() && !next->isMinimized()) next->activateWindow();
  });
}

bool HotkeyFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Hide && watched->isWidgetType()) {
    const auto* w = static_cast<const QWidget*>(watched);
    if (w->isWindow() && w != parent()) KeepKeyboard(w);
    return false;
  }
  if (!enabled_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)) return false;
  // Key events reach a window first and then its focus widget; both belong to the tool.
  if (!watched->isWidgetType() && qobject_cast<QWindow*>(watched) == nullptr) return false;
  const Entry* entry = Find(event);
  if (entry == nullptr) return false;
  event->accept();
  // A shortcut or mnemonic of a box must not take the key first: the override asks for the
  // key press, which runs the hotkey.
  if (type == QEvent::ShortcutOverride) return true;
  if (entry->action) {
    const std::function<void()> action = entry->action;  // the action may end this filter
    action();
  }
  return true;
}

}  // namespace ostrel::ui
