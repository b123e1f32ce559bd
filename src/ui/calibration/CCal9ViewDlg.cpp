/*
 * Draws and drives the nine-point calibration view. The base class feeds pointer, tick and button
 * events into NinePointRun, and this class reports the run's state, filters moves and paints. Each
 * animation tick asks for a repaint around every target box. paintEvent composes the page image
 * with the hint, nine crosses, the active target's rings and the dots, then copies it to the
 * widget and flips blinkOn_, so the rings appear on every other paint.
 */
#include "ui/calibration/CCal9ViewDlg.h"

#include <QPainter>

#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

const QColor kCrossColour{193, 213, 232};
constexpr int kDotRadius = 5;
// Together these give each cross a span of 440 by 350 pixels around its target.
constexpr int kCrossHalfW = 220;
constexpr int kCrossHalfH = 175;
// Each target box is repainted with 30 extra pixels on every side, which covers the outer ring
// drawn 10 pixels outside the box.
constexpr int kRepaintMargin = 30;
constexpr int kOuterRing = 10;

QRect ToQRect(const CalRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

CCal9ViewDlg::CCal9ViewDlg(CTouchDevice& device, QWidget* parent)
    : CCalViewBase(QStringLiteral("view-119"), kBlinkTickMs, parent), run_(device, *this) {
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Calibration")));
  FollowScreen();
}

void CCal9ViewDlg::StartNinePointCal(int method) {
  run_.Start(method);
  Sync();
}

CCalViewBase::Shown CCal9ViewDlg::RunShown() const {
  const NinePointRunState& s = run_.State();
  return {s.visible, s.ticking, s.asking, s.exitButton, s.resetButton};
}

void CCal9ViewDlg::RunPointerMove(int x, int y, Qt::MouseButtons buttons,
                                  Qt::KeyboardModifiers modifiers) {
  // Moves count with the left or the right button held alone and no modifier key; two buttons at
  // once, or none, are ignored.
  const bool alone = buttons == Qt::LeftButton || buttons == Qt::RightButton;
  if (alone && modifiers == Qt::NoModifier) run_.PointerMove(x, y);
}

void CCal9ViewDlg::RunAnimationTick() {
  for (int step = 0; step < kNineTargets; ++step) {
    update(ToQRect(run_.TargetBox(step))
               .adjusted(-kRepaintMargin, -kRepaintMargin, kRepaintMargin, kRepaintMargin));
  }
}

void CCal9ViewDlg::paintEvent(QPaintEvent*) {
  QImage image = PageImage(size());
  {
    QPainter p(&image);
    PaintHint(p);
    const NinePointRunState& s = run_.State();
    p.setPen(QPen(kCrossColour, 2));
    for (int step = 0; step < kNineTargets; ++step) {
      const CalPointer t = run_.TargetPoint(step);
      if (step == 0) {
        // The corner target's cross stops at the screen's edges.
        p.drawLine(0, t.y, t.x + kCrossHalfW, t.y);
        p.drawLine(t.x, 0, t.x, t.y + kCrossHalfH);
      } else {
        p.drawLine(t.x - kCrossHalfW, t.y, t.x + kCrossHalfW, t.y);
        p.drawLine(t.x, t.y - kCrossHalfH, t.x, t.y + kCrossHalfH);
      }
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Rings are drawn only on paints where blinkOn_ is true and calStep lies in 0..8; any other
    // step value draws none.
    if (blinkOn_ && s.calStep >= 0 && s.calStep < kNineTargets) {
      p.setPen(QPen(kWarningColour, 1));
      p.setBrush(Qt::NoBrush);
      const QRect box = ToQRect(run_.TargetBox(s.calStep));
      p.drawEllipse(box);
      p.drawEllipse(box.adjusted(-kOuterRing, -kOuterRing, kOuterRing, kOuterRing));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kBandColour);
    for (int step = 0; step < kNineTargets; ++step) {
      const CalPointer t = run_.TargetPoint(step);
      p.drawEllipse(QPoint(t.x, t.y), kDotRadius, kDotRadius);
    }
    // Beyond the outer blinking ring.
    PaintResiduals(p, run_.Residuals(), kNineBoxHalf + kOuterRing + 5);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
  // Toggled on every paint, including paints that the animation timer did not cause.
  blinkOn_ = !blinkOn_;
}

}  // namespace ostrel::ui
