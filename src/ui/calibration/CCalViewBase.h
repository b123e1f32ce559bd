// CCalViewBase: what the two full-screen calibration views share. It covers the screen (and
// follows it when its size changes), forwards the mouse (or the first point of a touch, as the
// mouse), Escape, the buttons "重置" and "退出" and its two timers to the run, asks the closing
// question and hides or shows itself as the run's state says. Close requests of the window
// system are ignored: only the run ends a view.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

#include "calibration/cal_view.h"

class QScreen;

namespace ostrel::ui {

class CMybutton;

class CCalViewBase : public QWidget, protected CalViewHost {
  Q_OBJECT

 public:
  enum Control : int { kOk = 1, kCancel = 2, kReset = 1007, kExit = 1008 };

  // What a run shows, read after every event.
  struct Shown {
    bool visible = false;
    bool ticking = false;
    bool asking = false;
    CalRect exitButton;
    CalRect resetButton;
  };

  // Called when the view closes, with how its run ended.
  void SetOnViewClosed(std::function<void(const CalRunEnd&)> callback) {
    onViewClosed_ = std::move(callback);
  }

  CMybutton* Button(int control) const;
  bool Ticking() const { return tick_.isActive(); }
  // The animation timer runs for the life of the view.
  bool Animating() const { return animation_.isActive(); }

 protected:
  CCalViewBase(const QString& name, int animationMs, QWidget* parent);

  // The run behind the view.
  virtual Shown RunShown() const = 0;
  virtual void RunScreenSize(int w, int h) = 0;
  virtual void RunPointerDown(int x, int y) = 0;
  virtual void RunPointerUp() = 0;
  // A move with exactly this button state; the run decides whether it counts.
  virtual void RunPointerMove(int x, int y, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers modifiers) = 0;
  virtual void RunTick() = 0;
  virtual void RunAnimationTick() = 0;
  virtual void RunExit() = 0;
  virtual void RunReset() = 0;

  // Shows what the run says; call after every call into the run.
  void Sync();
  // Takes the screen's size and tells the run (which restarts a shown run on a change).
  void FollowScreen();
  // The residual of each target after a run, painted while the closing question is open,
  // `clearance` pixels off the target on both axes.
  void PaintResiduals(QPainter& painter, const std::vector<TargetResidual>& residuals,
                      int clearance) const;
  // The red hint at the top quarter of the screen.
  void PaintHint(QPainter& painter) const;

  // CalViewHost
  int AskSaveCalData() override;
  void ViewClosed(const CalRunEnd& end) override;
  int DisplayOrientation() override;

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void WatchScreen(QScreen* screen);

  std::function<void(const CalRunEnd&)> onViewClosed_;
  QTimer tick_;
  QTimer animation_;
  CMybutton* reset_ = nullptr;
  CMybutton* exit_ = nullptr;
  QScreen* watched_ = nullptr;
  int touchPoint_ = -1;  // the touch point that stands for the finger, -1 when none
};

}  // namespace ostrel::ui
