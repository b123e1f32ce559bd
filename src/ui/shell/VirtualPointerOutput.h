// VirtualPointerOutput: the built-in frame's touch output as pointer input of the desktop tool.
// In mouse mode the frame's contact presses, drags and releases the mouse on the widget under
// it; in the touch modes its contacts are touch points of a touch screen, delivered to the
// window under them as Qt delivers a real touch screen's (a widget that takes no touch gets
// the first point as the mouse). Windows marked with kIgnoresVirtualPointer get none: a touch
// where one lies goes to the window of the tool beneath it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/virtual_pointer.h"

class QInputDevice;
class QPointingDevice;

namespace ostrel {
class VirtualFrameControl;
}

namespace ostrel::ui {

// A window property: the virtual frame's own window, where the mouse is the finger.
inline constexpr const char* kIgnoresVirtualPointer = "ignoresVirtualPointer";

// Whether a device is the touch screen the built-in frame's touches come from, which is no
// touch screen of the machine: the mouse is still the user's own pointer beside it.
bool IsVirtualFrameDevice(const QInputDevice* device);

class VirtualPointerOutput : public QObject {
  Q_OBJECT

 public:
  explicit VirtualPointerOutput(VirtualFrameControl& control, QObject* parent = nullptr);
  ~VirtualPointerOutput() override;

  // The screen the reported range spans; the primary screen unless set.
  void SetScreen(const ScreenRect& screen);
  const QPointingDevice* TouchDevice() const { return touchDevice_.get(); }

 private:
  struct Inbox;
  void Drain();
  void Deliver(const PointerAction& action);
  void DeliverMouse(const PointerAction& action);
  void DeliverTouch(const PointerAction& action);
  bool SecondClick(QWidget* target, QPoint global);
  QWidget* WidgetAt(QPoint global) const;
  ScreenRect Screen() const;

  VirtualFrameControl& control_;
  std::shared_ptr<Inbox> inbox_;
  VirtualPointer pointer_;
  std::optional<ScreenRect> screen_;
  std::unique_ptr<QPointingDevice> touchDevice_;
  QPointer<QWidget> mouseTarget_;
  QPointer<QWindow> touchTarget_;
  QPointer<QWindow> lastFocus_;        // the last window of the tool with the keys
  bool touchDropped_ = false;          // this touch began where no window takes it
  std::optional<int> mouseFromTouch_;  // this touch began where no widget takes touch
  // The last press that may begin a double click: where, on what, and when.
  QPointer<QWidget> clickTarget_;
  QPoint clickAt_;
  QElapsedTimer clickTime_;
};

}  // namespace ostrel::ui
