// VirtualFrameWindow: a small tool window, beside the main window, that does to the built-in
// frame what a person does to a real one: unplug, re-plug, restart into the boot loader, put
// the next board of a production line on the bus, or a frame of another profile, and touch
// it: pressing and dragging the mouse on the picture of the frame is a finger on its glass.
#pragma once

#include <QBasicTimer>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace ostrel {
class VirtualFrameControl;
}

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace ostrel::ui {

class VirtualFrameWindow : public QWidget {
  Q_OBJECT

 public:
  VirtualFrameWindow(VirtualFrameControl& control, QWidget* parent = nullptr);

  // Shows the window beside `main` where the screen has room, else at the screen's right edge
  // over it; it stays above every full-screen view of the tool.
  void ShowBeside(QWidget* main);

  void Unplug();
  void Replug();
  void Restart();
  // A new board in place of the frame's, arriving in its boot loader at once.
  void NextBoard();
  bool UseProfile(const QString& name);

  // Lamps and faults of the frame on the bus now.
  bool KillLamps(int axis, int side, int first, int last);
  void RestoreLamps();
  // 0 none, 1..3 a channel, 4 X blocked, 5 Y blocked.
  void SetFault(int fault);
  void SetPenSlot(int slot, bool present);
  // The diameter of the finger the mouse puts on the picture, in millimetres.
  void SetFingerDiameter(double mm);

  QString StatusText() const;

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void GiveKeysBack();
  // Stays above the full-screen view of the tool shown last, as its transient window: a window
  // manager keeps a transient above its parent, also in the layer of full-screen windows.
  void FollowViews(const QWidget* leaving, bool tellWindowSystem);

  VirtualFrameControl& control_;
  QLabel* status_ = nullptr;
  QComboBox* profiles_ = nullptr;
  QComboBox* lampAxis_ = nullptr;
  QComboBox* lampSide_ = nullptr;
  QSpinBox* lampFirst_ = nullptr;
  QSpinBox* lampLast_ = nullptr;
  QComboBox* fault_ = nullptr;
  QDoubleSpinBox* diameter_ = nullptr;
  QWidget* pad_ = nullptr;
  QString lastError_;
  QBasicTimer refresh_;
  // The last window of the tool other than this one that had the keys.
  QPointer<QWindow> keysTo_;
  // The full-screen views of the tool on the screen, in the order they were shown.
  std::vector<QPointer<QWidget>> views_;
  QPointer<QWidget> main_;
  // The transient parent the window system was last told of, when this window was shown.
  QPointer<QWindow> toldOver_;
};

// Where a window of `size` (its frame included) goes beside the main window's frame `main`: to
// its right, or against the right edge of the screen's `available` area where it would not fit
// there, and never past the screen.
QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& available);

// Puts the built-in frame's window, when it is shown, above a full-screen view that has just
// come up: the mouse on its picture is how a person touches the frame without a touch screen.
void RaiseVirtualFrameWindows();

}  // namespace ostrel::ui
