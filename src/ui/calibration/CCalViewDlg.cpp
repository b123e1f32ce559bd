/*
 * Draws and drives the two-point calibration view over TwoPointRun. The base class feeds events
 * in, while this class passes on moves only with the left button alone, advances the ring
 * animation on each animation tick and repaints the two corner areas. paintEvent draws the hint,
 * two fixed crosses, concentric rings around the active target and the two target dots into the
 * page image, then copies it to the widget.
 */
#include "ui/calibration/CCalViewDlg.h"

#include <QPainter>

#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

const QColor kCrossColour{193, 213, 232};
constexpr int kDotRadius = 5;

QRect ToQRect(const CalRect& r) {
  return {r.x, r.y, r.w, r.h};
}

}  // namespace

CCalViewDlg::CCalViewDlg(CTouchDevice& device, QWidget* parent)
    : CCalViewBase(QStringLiteral("view-117"), kRingTickMs, parent), run_(device, *this) {
  setWindowTitle(Tr(OSTREL_TR("ostrel", "Calibration")));
  FollowScreen();
}

void CCalViewDlg::StartTwoPointCal() {
  run_.Start();
  Sync();
}

CCalViewBase::Shown CCalViewDlg::RunShown() const {
  const TwoPointRunState& s = run_.State();
  return {s.visible, s.ticking, s.asking, s.exitButton, s.resetButton};
}

void CCalViewDlg::RunPointerMove(int x, int y, Qt::MouseButtons buttons,
                                 Qt::KeyboardModifiers modifiers) {
  // Unlike the nine-point view, the right button does not count here.
  if (buttons == Qt::LeftButton && modifiers == Qt::NoModifier) run_.PointerMove(x, y);
}

void CCalViewDlg::RunAnimationTick() {
  // The run's ring state advances before the repaint is requested, so the next paint shows the new
  // ring count.
  run_.RingTick();
  for (CornerTarget t : {CornerTarget::kTopLeft, CornerTarget::kBottomRight}) {
    update(ToQRect(run_.Area(t)));
  }
}

void CCalViewDlg::paintEvent(QPaintEvent*) {
  const int w = width();
  const int h = height();
  QImage image = PageImage(size());
  {
    QPainter p(&image);
    PaintHint(p);
    p.setPen(QPen(kCrossColour, 1));
    // The crosses sit at fixed places, centred at (150, 150) and at (w - 150, h - 150), each arm
    // running 145 pixels to either side; on a 1920 by 1080 screen the second centre is (1770,
    // 930).
    p.drawLine(5, 150, 295, 150);
    p.drawLine(150, 5, 150, 295);
    p.drawLine(w - 295, h - 150, w - 5, h - 150);
    p.drawLine(w - 150, h - 295, w - 150, h - 5);

    p.setRenderHint(QPainter::Antialiasing);
    const TwoPointRunState& s = run_.State();
    const CalPointer active = run_.TargetPoint(s.activeTarget);
    p.setPen(QPen(kBandColour, 1));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < s.ringCount; ++i) {
      // Radii grow by 15 from 20: a ringCount of 3 draws radii 20, 35 and 50.
      const int r = 20 + 15 * i;
      p.drawEllipse(QPoint(active.x, active.y), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kBandColour);
    for (CornerTarget t : {CornerTarget::kTopLeft, CornerTarget::kBottomRight}) {
      const CalPointer c = run_.TargetPoint(t);
      p.drawEllipse(QPoint(c.x, c.y), kDotRadius, kDotRadius);
    }
    // Beyond the largest ring.
    PaintResiduals(p, run_.Residuals(), 20 + 15 * kRingCountMax);
  }
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

}  // namespace ostrel::ui
