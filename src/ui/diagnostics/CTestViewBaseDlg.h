// CTestViewBaseDlg: what the three signal views share. The view owns a SignalScan and one
// worker thread that draws a frame into its own image, hands it to the window, then runs a
// tick, until it is asked to stop; the window only shows the last frame.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "diagnostics/signal_scan.h"
#include "ui/shell/image_hand_over.h"

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::ui {

class CTestViewBaseDlg : public QWidget {
  Q_OBJECT

 public:
  CTestViewBaseDlg(CTouchDevice& device, const QString& name, QWidget* parent,
                   Qt::WindowFlags flags = {});
  ~CTestViewBaseDlg() override;

  SignalScan& Scan() { return *scan_; }
  CTouchDevice& Device() { return device_; }

  // The stop handshake: asks the worker to end and waits until it has left its loop. Safe to
  // call again and when no worker runs.
  void StopWorker();
  bool WorkerRunning() const { return worker_.joinable(); }

  // The last frame the worker handed over (UI thread).
  const QImage& Frame() const { return frame_; }
  int FramesShown() const { return framesShown_; }

 protected:
  // One cycle of the worker: draw, hand over, tick. Runs on the worker thread.
  virtual void Cycle() = 0;
  void StartWorker();
  // Hands a finished frame to the window (from the worker).
  void Show(QImage image);
  // Shows a frame drawn on the UI thread at once; a frame of the worker still on its way is
  // dropped.
  void ShowNow(QImage image);
  // Forgets the frame shown and one on its way (UI thread).
  void DropFrame();
  // Waits that end early when the worker is asked to stop; the short block spacing is not
  // cut, so the frame still sees its requests spaced.
  void PacedSleep(std::chrono::milliseconds ms);

  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  virtual void OnLeftDoubleClick(QPoint where);

 private:
  CTouchDevice& device_;
  std::unique_ptr<SignalScan> scan_;
  std::thread worker_;
  std::mutex sleepMutex_;
  std::condition_variable sleepWake_;
  bool stopping_ = false;
  QImage frame_;
  int framesShown_ = 0;
  ImageHandOver handOver_;
};

}  // namespace ostrel::ui
