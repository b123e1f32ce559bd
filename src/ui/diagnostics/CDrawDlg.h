// CDrawDlg: the full-screen drawing test. Every contact of the window's multi-touch input (or
// the mouse, where there is no touch screen) leaves its own line; a worker thread paints the
// lines into its own image and hands it to the window. Keys: Escape ends the test, "C" clears,
// "X" opens the pen set-up, "Z" toggles dots mode.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointF>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>

#include "diagnostics/draw_loop.h"
#include "diagnostics/draw_setup.h"

class QEventPoint;
class QTouchEvent;

namespace ostrel::ui {

class CMybutton;

class CDrawDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int { kExit = 1037 };

  // Whether mouse presses and drags draw as one more contact.
  enum class MouseInput { kWhenNoTouchScreen, kContact, kIgnored };
  static constexpr std::int64_t kMouseContact = -1;  // touch contacts are never negative

  // `dots` is the dots-mode memory shared between openings; null: the process's.
  explicit CDrawDlg(QWidget* parent, MouseInput mouse = MouseInput::kWhenNoTouchScreen,
                    DotsMemory* dots = nullptr);
  ~CDrawDlg() override;

  // Opens the test on the screen of `parent` and returns when it has been closed; while one is
  // open no second one opens.
  static int Run(QWidget* parent);

  void ClearDrawing();    // "C"
  void OpenSetup();       // "X": the pen set-up box, modal
  void ToggleDotsMode();  // "Z"
  // Stops the worker and waits until it has left its loop; then the window closes.
  void Exit();

  const PenSetup& Setup() const { return setup_; }
  const DotsMemory& Dots() const { return *dots_; }
  bool MouseDraws() const { return mouseDraws_; }
  bool WorkerRunning() const { return worker_.joinable(); }
  // The last image the worker handed over.
  const QImage& Frame() const { return frame_; }
  CMybutton* ExitButton() const { return exit_; }

  void done(int result) override;
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class Canvas;

  void OnTouch(QTouchEvent* event);
  // A contact of "退出"; true when it ended the test.
  bool OnExitContact(const QEventPoint& point);
  void Send(std::int64_t contact, QPointF at, TouchPhase phase);
  void ShowFrame(const QImage& image);
  void StopWorker();

  DotsMemory* dots_;
  PenSetup setup_;
  bool mouseDraws_;
  bool mouseDown_ = false;
  CMybutton* exit_ = nullptr;
  // Last position of each contact still down, for a cancelled touch sequence.
  std::unordered_map<int, QPointF> lastPositions_;
  // The contact that went down on "退出": it presses the button instead of drawing.
  std::optional<int> exitContact_;

  DrawInbox inbox_;
  std::unique_ptr<DrawWorker> loop_;
  std::unique_ptr<Canvas> canvas_;
  std::thread worker_;
  QImage frame_;
};

}  // namespace ostrel::ui
