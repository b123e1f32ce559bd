#include "ui/shell/VirtualPointerOutput.h"

#include <QtGui/qtestsupport_gui.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QStyleHints>

#include "app/virtual_frame_control.h"
#include "ui/shell/full_screen_view.h"

namespace ostrel::ui {

// Beats come on the frame's thread; they wait here for the UI thread. The owner is cleared
// under the lock before it goes, so no call is queued to an object being destroyed.
struct VirtualPointerOutput::Inbox {
  std::mutex mutex;
  VirtualPointerOutput* owner = nullptr;
  std::deque<std::optional<vf::TouchOutput>> beats;
  bool drainQueued = false;
};

namespace {

QPoint At(const ScreenPoint& p) {
  return {p.x, p.y};
}

bool Ignored(const QWidget* w) {
  return w == nullptr || w->window()->property(kIgnoresVirtualPointer).toBool();
}

const QPointingDevice* gVirtualDevice = nullptr;

// Qt offers a touch to the widget under it and then to its parents, up to its window.
bool TakesTouch(const QWidget* w) {
  for (; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (w->testAttribute(Qt::WA_AcceptTouchEvents)) return true;
  }
  return false;
}

QEventPoint::State EventState(TouchPoint::State s) {
  switch (s) {
    case TouchPoint::State::kPressed:
      return QEventPoint::State::Pressed;
    case TouchPoint::State::kMoved:
      return QEventPoint::State::Updated;
    case TouchPoint::State::kStationary:
      return QEventPoint::State::Stationary;
    case TouchPoint::State::kReleased:
      return QEventPoint::State::Released;
  }
  return QEventPoint::State::Stationary;
}

}  // namespace

bool IsVirtualFrameDevice(const QInputDevice* device) {
  return device != nullptr && device == gVirtualDevice;
}

// The finger touches the screen, not the virtual frame's window over it: where that window lies,
// the tool's window beneath it is meant. The window system does not say which that is; it is the
// one that had the keys last when it lies there, else a full-screen view, else any.
QWidget* VirtualPointerOutput::WidgetAt(QPoint global) const {
  QWidget* under = QApplication::widgetAt(global);
  if (!Ignored(under)) return under;
  QWidget* beneath = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (Ignored(w) || !w->isVisible() || w->isMinimized() || !w->geometry().contains(global)) {
      continue;
    }
    if (w->windowHandle() != nullptr && w->windowHandle() == lastFocus_) {
      beneath = w;
      break;
    }
    if (beneath == nullptr || (IsFullScreenView(w) && !IsFullScreenView(beneath))) beneath = w;
  }
  if (beneath == nullptr) return nullptr;
  QWidget* child = beneath->childAt(beneath->mapFromGlobal(global));
  return child != nullptr ? child : beneath;
}

VirtualPointerOutput::VirtualPointerOutput(VirtualFrameControl& control, QObject* parent)
    : QObject(parent),
      control_(control),
      inbox_(std::make_shared<Inbox>()),
      // Qt hands touch points to widgets only from a registered device, and registers one only
      // through this helper.
      touchDevice_(QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen,
                                            QInputDevice::Capability::Position)) {
  inbox_->owner = this;
  gVirtualDevice = touchDevice_.get();
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (focus != nullptr && w->windowHandle() == focus && !Ignored(w)) lastFocus_ = focus;
    }
  });
  std::weak_ptr<Inbox> weak = inbox_;
  control_.SetTouchCallback([weak](const std::optional<vf::TouchOutput>& beat) {
    auto inbox = weak.lock();
    if (!inbox) return;
    std::lock_guard lock(inbox->mutex);
    if (inbox->owner == nullptr) return;
    inbox->beats.push_back(beat);
    if (inbox->drainQueued) return;
    inbox->drainQueued = true;
    QMetaObject::invokeMethod(
        inbox->owner, [owner = inbox->owner] { owner->Drain(); }, Qt::QueuedConnection);
  });
}

VirtualPointerOutput::~VirtualPointerOutput() {
  if (gVirtualDevice == touchDevice_.get()) gVirtualDevice = nullptr;
  control_.SetTouchCallback(nullptr);
  std::lock_guard lock(inbox_->mutex);
  inbox_->owner = nullptr;
}

void VirtualPointerOutput::SetScreen(const ScreenRect& screen) {
  screen_ = screen;
}

ScreenRect VirtualPointerOutput::Screen() const {
  if (screen_) return *screen_;
  const QScreen* s = QGuiApplication::primaryScreen();
  if (s == nullptr) return {};
  const QRect g = s->geometry();
  return {g.x(), g.y(), g.width(), g.height()};
}

void VirtualPointerOutput::Drain() {
  std::deque<std::optional<vf::TouchOutput>> beats;
  {
    std::lock_guard lock(inbox_->mutex);
    beats.swap(inbox_->beats);
    inbox_->drainQueued = false;
  }
  const ScreenRect screen = Screen();
  for (const auto& beat : beats) {
    const std::vector<PointerAction> actions =
        beat ? pointer_.Follow(*beat, screen) : pointer_.FrameGone();
    for (const PointerAction& a : actions) Deliver(a);
  }
}

void VirtualPointerOutput::Deliver(const PointerAction& action) {
  if (action.kind == PointerAction::Kind::kTouch) {
    DeliverTouch(action);
  } else {
    DeliverMouse(action);
  }
}

// The desktop makes a double click of a second press close to the first in time and place, on
// the same widget; the press after a double click begins a new one.
bool VirtualPointerOutput::SecondClick(QWidget* target, QPoint global) {
  const QStyleHints* hints = QGuiApplication::styleHints();
  const bool second = clickTarget_ != nullptr && clickTarget_ == target && clickTime_.isValid() &&
                      clickTime_.elapsed() < hints->mouseDoubleClickInterval() &&
                      (global - clickAt_).manhattanLength() <= hints->mouseDoubleClickDistance();
  if (second) {
    clickTarget_ = nullptr;
    clickTime_.invalidate();
  } else {
    clickTarget_ = target;
    clickAt_ = global;
    clickTime_.start();
  }
  return second;
}

// As with a real mouse, the widget that took the press gets the drag and the release.
void VirtualPointerOutput::DeliverMouse(const PointerAction& action) {
  const QPoint global = At(action.at);
  QEvent::Type type = QEvent::MouseMove;
  Qt::MouseButton button = Qt::NoButton;
  Qt::MouseButtons buttons = Qt::LeftButton;
  switch (action.kind) {
    case PointerAction::Kind::kMousePress: {
      mouseTarget_ = WidgetAt(global);
      type = QEvent::MouseButtonPress;
      button = Qt::LeftButton;
      break;
    }
    case PointerAction::Kind::kMouseRelease:
      type = QEvent::MouseButtonRelease;
      button = Qt::LeftButton;
      buttons = Qt::NoButton;
      break;
    default:
      break;
  }
  QWidget* target = mouseTarget_;
  if (action.kind == PointerAction::Kind::kMouseRelease) mouseTarget_ = nullptr;
  if (target == nullptr) return;
  const bool doubleClick = type == QEvent::MouseButtonPress && SecondClick(target, global);
  QMouseEvent event(type, target->mapFromGlobal(QPointF(global)),
                    target->window()->mapFromGlobal(QPointF(global)), QPointF(global), button,
                    buttons, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
  QApplication::sendEvent(target, &event);
  // As Qt does for a real mouse: the press, then the double click.
  if (doubleClick && mouseTarget_ == target) {
    QMouseEvent twice(QEvent::MouseButtonDblClick, target->mapFromGlobal(QPointF(global)),
                      target->window()->mapFromGlobal(QPointF(global)), QPointF(global), button,
                      buttons, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(target, &twice);
  }
}

// One touch goes to the window under its first point, all its points with it. Where no widget
// there takes touch, its first point is the mouse, sent as in mouse mode: the mouse Qt would
// make of it shares its pressed button with the real mouse, so the real mouse held on the
// virtual frame's picture would lose its release to the widget the touch pressed.
void VirtualPointerOutput::DeliverTouch(const PointerAction& action) {
  const bool beginning = touchTarget_ == nullptr && !touchDropped_ && !mouseFromTouch_;
  if (beginning) {
    const QPoint at = At(action.points.front().at);
    QWidget* under = WidgetAt(at);
    if (under == nullptr || under->window()->windowHandle() == nullptr) {
      touchDropped_ = true;
    } else if (TakesTouch(under)) {
      touchTarget_ = under->window()->windowHandle();
    } else {
      mouseFromTouch_ = action.points.front().id;
    }
  }
  const bool ending =
      std::all_of(action.points.begin(), action.points.end(),
                  [](const TouchPoint& p) { return p.state == TouchPoint::State::kReleased; });
  if (touchTarget_ != nullptr) {
    QList<QEventPoint> points;
    for (const TouchPoint& p : action.points) {
      const QPointF global(At(p.at));
      points.append(
          QEventPoint(p.id, EventState(p.state), touchTarget_->mapFromGlobal(global), global));
    }
    qt_handleTouchEventv2(touchTarget_, touchDevice_.get(), points);
  } else if (mouseFromTouch_) {
    for (const TouchPoint& p : action.points) {
      if (p.id != *mouseFromTouch_) continue;
      PointerAction mouse;
      mouse.at = p.at;
      switch (p.state) {
        case TouchPoint::State::kPressed:
          mouse.kind = PointerAction::Kind::kMousePress;
          break;
        case TouchPoint::State::kMoved:
          mouse.kind = PointerAction::Kind::kMouseMove;
          break;
        case TouchPoint::State::kStationary:
          continue;
        case TouchPoint::State::kReleased:
          mouse.kind = PointerAction::Kind::kMouseRelease;
          break;
      }
      DeliverMouse(mouse);
    }
  }
  if (ending) {
    touchTarget_ = nullptr;
    touchDropped_ = false;
    mouseFromTouch_.reset();
  }
}

}  // namespace ostrel::ui
