/*
 * Paints a skinned button from a four-slice strip, choosing one slice for each paint. A forced
 * state set by MarkSelected or MarkNormal wins; otherwise a one-shot request from DrawSlice is
 * used, and failing that the live state, in the order disabled, down, hovering, normal. Hover is
 * switched on by a mouse move inside the button and switched off only by a 50 ms timer that polls
 * the cursor position.
 */
#include "ui/shell/CMybutton.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "ui/resources/pictures.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {
constexpr int kHoverPollMs = 50;
}

QString CMybutton::ControlName(int controlId) {
  return QStringLiteral("control-%1").arg(controlId);
}

CMybutton::CMybutton(int controlId, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), controlId_(controlId) {
  setObjectName(ControlName(controlId));
  setText(caption);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

void CMybutton::SetSkin(int bitmapId, int height, int width) {
  strip_ = Picture(bitmapId);
  sliceHeight_ = height;
  sliceWidth_ = width;
  skinned_ = true;
  // The slice covers the whole button, so nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  update();
}

void CMybutton::SetSkin(int bitmapId, int height, int width, const char* caption) {
  SetSkin(bitmapId, height, width);
  // The first overload sets the slice sizes and the skinned flag; only the picture is then
  // replaced by the recaptioned strip.
  strip_ = StripWithCaption(bitmapId, caption);
}

CMybutton* CMybutton::Place(QWidget* parent, int controlId, const char* caption, const QRect& rect,
                            int bitmapId) {
  const QString own = Tr(caption);
  auto* button = new CMybutton(controlId, own, parent);
  button->setGeometry(rect);
  // Pages share strips (the same picture under another caption): draw the button's own.
  if (!own.isEmpty() && own != PictureCaption(bitmapId)) {
    button->SetSkin(bitmapId, rect.height(), rect.width(), caption);
  } else {
    button->SetSkin(bitmapId, rect.height(), rect.width());
  }
  return button;
}

void CMybutton::DrawSlice(int state) {
  if (!skinned_) return;
  requestedSlice_ = state;
  // repaint paints at once, so the requested slice is used by this paint and is not merged into a
  // later update.
  repaint();
}

void CMybutton::MarkSelected() {
  forced_ = true;
  forcedState_ = kPressed;
  passMouseMoves_ = false;
  DrawSlice(kPressed);
}

void CMybutton::MarkNormal() {
  forced_ = false;
  forcedState_ = kNormal;
  passMouseMoves_ = false;
  DrawSlice(kNormal);
}

int CMybutton::StateForPaint() const {
  if (!isEnabled()) return kDisabled;
  if (isDown()) return kPressed;
  return hovering_ ? kHover : kNormal;
}

void CMybutton::paintEvent(QPaintEvent*) {
  int state = requestedSlice_ >= 0 ? requestedSlice_ : StateForPaint();
  requestedSlice_ = -1;
  if (forced_) state = forcedState_;
  // Stays -1 when the button is unskinned, the state is outside 0 to 3, or the strip is null; in
  // those cases nothing is drawn.
  shownSlice_ = -1;
  if (!skinned_ || state < kNormal || state > kDisabled || strip_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The source is one slice, scaled to the widget; for example state 2 with 75-px slices reads x
  // 150 to 224.
  painter.drawImage(rect(), strip_, QRect(state * sliceWidth_, 0, sliceWidth_, sliceHeight_));
  shownSlice_ = state;
}

void CMybutton::mouseMoveEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint()) && !hovering_) {
    hovering_ = true;
    update();
    hoverTimer_.start(kHoverPollMs, this);
  }
  if (passMouseMoves_) {
    QAbstractButton::mouseMoveEvent(event);
  } else {
    event->accept();
  }
}

void CMybutton::timerEvent(QTimerEvent* event) {
  if (event->timerId() == hoverTimer_.timerId()) {
    // The button's global rectangle is tested against the cursor; once the cursor is outside it,
    // hover ends and polling stops.
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    if (!onScreen.contains(QCursor::pos())) {
      hovering_ = false;
      update();
      hoverTimer_.stop();
    }
  }
  QAbstractButton::timerEvent(event);
}

}  // namespace ostrel::ui
