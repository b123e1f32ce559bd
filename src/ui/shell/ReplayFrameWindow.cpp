/*
 * Shows a capture replay's file, position, percentage and state in a fixed-width window, refreshed
 * from the replay transport by a QBasicTimer every 250 ms. Refresh turns the transport's progress
 * into texts through ReplayStatusTexts and colours the state red when the replay has failed.
 */
#include "ui/shell/ReplayFrameWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/capture_texts.h"
#include "capture/replay_transport.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

constexpr int kRefreshMs = 250;
// Narrow enough to stand beside the main window on a 1366-pixel screen.
constexpr int kWidth = 340;

}  // namespace

ReplayFrameWindow::ReplayFrameWindow(std::shared_ptr<capture::ReplayTransport> replay,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), replay_(std::move(replay)) {
  setObjectName(QStringLiteral("replayed-frame"));
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Replayed frame")));
  auto* layout = new QVBoxLayout(this);
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("file"));
  position_ = new QLabel(this);
  position_->setObjectName(QStringLiteral("position"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progress"));
  // 0 to 100, to match the percent that Refresh sets.
  bar_->setRange(0, 100);
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("state"));
  // A mismatch names the packet, the byte and both requests: it wraps rather than widens.
  state_->setWordWrap(true);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  for (QWidget* w : {static_cast<QWidget*>(file_), static_cast<QWidget*>(position_),
                     static_cast<QWidget*>(bar_), static_cast<QWidget*>(state_)}) {
    layout->addWidget(w);
  }
  layout->addStretch(1);
  setFixedWidth(kWidth);
  Refresh();
  refresh_.start(kRefreshMs, this);
}

void ReplayFrameWindow::Refresh() {
  const ReplayTexts t = ReplayStatusTexts(replay_->Progress());
  file_->setText(QString::fromStdString(t.file));
  position_->setText(QString::fromStdString(t.position));
  bar_->setValue(t.percent);
  state_->setText(QString::fromStdString(t.state));
  state_->setStyleSheet(t.failed ? QStringLiteral("color: rgb(240,64,30);") : QString());
  // The height follows the wrapped state text; the width stays fixed.
  adjustSize();
}

void ReplayFrameWindow::PlaceBeside(const QWidget& main) {
  const QRect beside = main.frameGeometry();
  // Example: a main frame whose right edge is x 1005 puts this window at x 1013 on the main
  // frame's top line. x is then clamped so the window stays within the screen's available area,
  // and the left bound wins if the window is wider than that area.
  QPoint at(beside.right() + 8, beside.top());
  if (const QScreen* screen = main.screen()) {
    const QRect room = screen->availableGeometry();
    at.setX(std::max(room.left(), std::min(at.x(), room.right() - frameGeometry().width())));
  }
  move(at);
}

void ReplayFrameWindow::timerEvent(QTimerEvent* event) {
  // Only the refresh timer is handled here; other timers go to QWidget.
  if (event->timerId() == refresh_.timerId()) {
    Refresh();
    return;
  }
  QWidget::timerEvent(event);
}

}  // namespace ostrel::ui
