/*
 * Provides a full-screen test view that owns a SignalScan over the device and a worker thread that
 * calls the virtual Cycle until the scan's stop flag is set. Frames made on the worker are posted
 * through handOver_ to the UI thread, stored in frame_ and painted. The scan's sleeps go through
 * PacedSleep, which StopWorker can cut short. The destructor stops the worker, so subclasses start
 * it and may stop it themselves.
 */
#include "ui/diagnostics/CTestViewBaseDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include "link/touch_device.h"
#include "platform/manual_reset_event.h"
#include "ui/shell/drawing.h"

namespace ostrel::ui {

namespace {
// Waits no longer than this are plain sleeps; longer waits block on the condition, so a stop wakes
// them early.
constexpr std::chrono::milliseconds kUncutSleep{10};
}

CTestViewBaseDlg::CTestViewBaseDlg(CTouchDevice& device, const QString& name, QWidget* parent,
                                   Qt::WindowFlags flags)
    : QWidget(parent, flags),
      device_(device),
      scan_(std::make_unique<SignalScan>(device)),
      handOver_(this, [this](QImage image) {
        frame_ = std::move(image);
        ++framesShown_;
        update();
      }) {
  setObjectName(name);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  InstallSignalStatusHandler(device.Link());
  scan_->SetSleep([this](std::chrono::milliseconds ms) { PacedSleep(ms); });
}

CTestViewBaseDlg::~CTestViewBaseDlg() {
  StopWorker();
}

void CTestViewBaseDlg::StartWorker() {
  if (worker_.joinable()) return;
  {
    std::lock_guard lock(sleepMutex_);
    // stopping_ is cleared before the thread starts, so that a flag left set by an earlier stop
    // does not cut the new worker's sleeps short.
    stopping_ = false;
  }
  scan_->stopRequested = 0;
  worker_ = std::thread([this] {
    while (scan_->stopRequested.load() == 0) Cycle();
    WorkerStoppedEvent().Set();
  });
}

void CTestViewBaseDlg::StopWorker() {
  if (!worker_.joinable()) return;
  // The event is reset before the stop request, so the Set at the end of the loop belongs to this
  // stop.
  WorkerStoppedEvent().Reset();
  scan_->stopRequested = 1;
  {
    std::lock_guard lock(sleepMutex_);
    stopping_ = true;
  }
  sleepWake_.notify_all();
  // Joining, not only the event, makes sure the worker is gone before the view is.
  worker_.join();
}

void CTestViewBaseDlg::PacedSleep(std::chrono::milliseconds ms) {
  if (ms <= kUncutSleep) {
    std::this_thread::sleep_for(ms);
    return;
  }
  std::unique_lock lock(sleepMutex_);
  // The wait ends early once stopping_ is set; a 300 ms idle wait, for example, returns as soon as
  // StopWorker notifies.
  sleepWake_.wait_for(lock, ms, [this] { return stopping_; });
}

void CTestViewBaseDlg::Show(QImage image) {
  handOver_.Post(std::move(image));
}

void CTestViewBaseDlg::ShowNow(QImage image) {
  // Dropping any posted frame keeps a late worker image from replacing the one shown here.
  handOver_.Drop();
  frame_ = std::move(image);
  update();
}

void CTestViewBaseDlg::DropFrame() {
  ShowNow(QImage());
}

void CTestViewBaseDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (frame_.isNull()) {
    painter.fillRect(rect(), kPageBackground);
    return;
  }
  painter.drawImage(0, 0, frame_);
}

void CTestViewBaseDlg::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  scan_->MouseMove(p.x(), p.y());
  QWidget::mouseMoveEvent(event);
}

// A right double-click goes to the scan; a left one goes to the subclass hook, which does nothing
// by default.
void CTestViewBaseDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    scan_->RightDoubleClick();
  } else if (event->button() == Qt::LeftButton) {
    OnLeftDoubleClick(event->position().toPoint());
  }
  event->accept();
}

void CTestViewBaseDlg::OnLeftDoubleClick(QPoint) {}

}  // namespace ostrel::ui
