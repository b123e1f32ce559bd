#include "ui/calibration/CCalViewBase.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTouchEvent>

#include "ui/calibration/CSaveCaldataDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/VirtualFrameWindow.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

constexpr int kTickMs = kCalTickMs;
constexpr int kResetFace = 522;
constexpr int kExitFace = 523;
// A residual above this many pixels is shown as a warning.
constexpr int kResidualWarnPx = 3;
constexpr int kQuestionBelowCentre = 70;
constexpr int kResidualW = 118;
constexpr int kResidualH = 28;

QRect ToQRect(const CalRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

CCalViewBase::CCalViewBase(const QString& name, int animationMs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(name);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::CrossCursor);
  // A touch is taken here rather than as the mouse Qt would make of it: that mouse shares its
  // button with the real one, which the virtual frame's finger pad may hold at the same time.
  setAttribute(Qt::WA_AcceptTouchEvents);

  reset_ = new CMybutton(kReset, Tr(OSTREL_TR("ostrel", "重置")), this);
  exit_ = new CMybutton(kExit, Tr(OSTREL_TR("ostrel", "退出")), this);
  for (auto [button, face] : {std::pair{reset_, kResetFace}, std::pair{exit_, kExitFace}}) {
    button->SetSkin(face, 52, 152);
    button->setCursor(Qt::ArrowCursor);
  }
  connect(reset_, &CMybutton::clicked, this, [this] {
    RunReset();
    Sync();
  });
  connect(exit_, &CMybutton::clicked, this, [this] {
    RunExit();
    Sync();
  });
  // Kept from the dialog's layout; nothing shows or uses them.
  for (auto [id, caption] : {std::pair{kOk, OSTREL_TR("ostrel", "确定")},
                             std::pair{kCancel, OSTREL_TR("ostrel", "取消")}}) {
    (new CMybutton(id, Tr(caption), this))->hide();
  }

  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] {
    RunTick();
    Sync();
  });
  animation_.setInterval(animationMs);
  connect(&animation_, &QTimer::timeout, this, [this] { RunAnimationTick(); });
  animation_.start();
  hide();
}

CMybutton* CCalViewBase::Button(int control) const {
  return findChild<CMybutton*>(CMybutton::ControlName(control), Qt::FindDirectChildrenOnly);
}

void CCalViewBase::WatchScreen(QScreen* screen) {
  if (screen == watched_) return;
  if (watched_ != nullptr) disconnect(watched_, nullptr, this, nullptr);
  watched_ = screen;
  if (screen != nullptr) {
    connect(screen, &QScreen::geometryChanged, this, [this] { FollowScreen(); });
  }
}

void CCalViewBase::FollowScreen() {
  QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  WatchScreen(s);
  // Without a window manager a full-screen request may be ignored: the geometry is the
  // screen's either way.
  const QRect full = s->geometry();
  setGeometry(full);
  RunScreenSize(full.width(), full.height());
  Sync();
}

void CCalViewBase::Sync() {
  const Shown s = RunShown();
  exit_->setGeometry(ToQRect(s.exitButton));
  reset_->setGeometry(ToQRect(s.resetButton));
  if (s.ticking && !tick_.isActive()) tick_.start();
  if (!s.ticking) tick_.stop();
  if (s.visible && isHidden()) {
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    setGeometry(on->geometry());
    showFullScreen();
    raise();
    RaiseVirtualFrameWindows();
    activateWindow();
    setFocus();
  } else if (!s.visible && !isHidden()) {
    hide();
  }
  // No repaint here: the targets are repainted by the animation timer, as often as they change.
}

void CCalViewBase::PaintHint(QPainter& painter) const {
  painter.setPen(kWarningColour);
  painter.setFont(SongFont(38, true));
  DrawTextIn(painter, QRect(0, height() / 4, width(), 60), Qt::AlignHCenter | Qt::AlignTop,
             Tr(OSTREL_TR("ostrel", "Please use it in the horizontal screen mode")));
}

void CCalViewBase::PaintResiduals(QPainter& painter, const std::vector<TargetResidual>& residuals,
                                  int clearance) const {
  if (!RunShown().asking) return;
  painter.setFont(SongFont(18, true));
  for (const TargetResidual& r : residuals) {
    if (!r.measured) continue;
    const int d = r.Distance();
    painter.setPen(d > kResidualWarnPx ? kWarningColour : kBandColour);
    // Off the target's rings, on the side facing the middle of the screen.
    const bool left = r.targetX > width() / 2;
    const bool up = r.targetY > height() / 2;
    const QRect box(left ? r.targetX - clearance - kResidualW : r.targetX + clearance,
                    up ? r.targetY - clearance - kResidualH : r.targetY + clearance, kResidualW,
                    kResidualH);
    DrawTextIn(painter, box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QStringLiteral("%1 px").arg(d));
  }
}

int CCalViewBase::AskSaveCalData() {
  repaint();  // the residuals stand behind the question
  // Below the centre target, whose residual would stand under a centred box.
  const QPoint at = mapToGlobal(
      QPoint((width() - CSaveCaldataDlg::kWidth) / 2, height() / 2 + kQuestionBelowCentre));
  return CSaveCaldataDlg::Ask(this, at);
}

void CCalViewBase::ViewClosed(const CalRunEnd& end) {
  if (onViewClosed_) onViewClosed_(end);
}

int CCalViewBase::DisplayOrientation() {
  const QScreen* s = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr) return -1;
  const int angle = s->angleBetween(s->nativeOrientation(), s->orientation());
  return (angle / 90) % 4;
}

bool CCalViewBase::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      break;
    default:
      return QWidget::event(event);
  }
  auto* touch = static_cast<QTouchEvent*>(event);
  if (event->type() == QEvent::TouchBegin && !touch->points().isEmpty() &&
      childAt(touch->points().front().position().toPoint()) != nullptr) {
    // On OSTREL_TR("ostrel", "退出") or OSTREL_TR("ostrel", "重置"): the button takes it as a
    // click.
    event->ignore();
    return false;
  }
  if (event->type() == QEvent::TouchCancel) {
    if (touchPoint_ >= 0) RunPointerUp();
    touchPoint_ = -1;
    event->accept();
    return true;
  }
  for (const QEventPoint& p : touch->points()) {
    const QPoint at = p.position().toPoint();
    if (touchPoint_ < 0 && p.state() == QEventPoint::Pressed) {
      touchPoint_ = p.id();
      RunPointerDown(at.x(), at.y());
    } else if (p.id() == touchPoint_ && p.state() == QEventPoint::Updated) {
      RunPointerMove(at.x(), at.y(), Qt::LeftButton, Qt::NoModifier);
    } else if (p.id() == touchPoint_ && p.state() == QEventPoint::Released) {
      RunPointerUp();
      touchPoint_ = -1;
    }
  }
  Sync();
  event->accept();
  return true;
}

void CCalViewBase::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    RunExit();
    Sync();
  }
  event->accept();  // no key reaches the pages behind
}

void CCalViewBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    RunPointerDown(p.x(), p.y());
  }
  event->accept();
}

void CCalViewBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) RunPointerUp();
  event->accept();
}

void CCalViewBase::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  RunPointerMove(p.x(), p.y(), event->buttons(), event->modifiers());
  event->accept();
}

void CCalViewBase::closeEvent(QCloseEvent* event) {
  event->ignore();
}

}  // namespace ostrel::ui
