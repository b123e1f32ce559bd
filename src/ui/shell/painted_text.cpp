/*
 * Draws texts with a QPainter and, while a TextWatch is current on the calling thread, records
 * each text with the box its glyphs cover and the area it may cover, both mapped to device pixels.
 * Watches nest per thread: each new one becomes current and its destructor restores the one before
 * it, so they have to end in the reverse order they began.
 */
#include "ui/shell/painted_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace ostrel::ui {

namespace {

thread_local TextWatch* currentWatch = nullptr;

QRectF DeviceRoom(const QPainter& p) {
  const QPaintDevice* device = p.device();
  QRectF room(0, 0, device->width(), device->height());
  // The clip bounding rect is in the painter's logical coordinates; mapping it through the
  // combined transform brings it into the same device pixels as the device size.
  if (p.hasClipping()) room &= p.combinedTransform().mapRect(p.clipBoundingRect());
  return room;
}

void Note(const QPainter& p, const QString& text, const QRectF& ink, const QRectF& room,
          bool stamp = false) {
  TextWatch* watch = TextWatch::Current();
  if (watch == nullptr || text.isEmpty()) return;
  watch->Note({text, p.combinedTransform().mapRect(ink), room, stamp});
}

}  // namespace

TextWatch::TextWatch() : previous_(currentWatch) {
  currentWatch = this;
}

TextWatch::~TextWatch() {
  currentWatch = previous_;
}

TextWatch* TextWatch::Current() {
  return currentWatch;
}

void DrawTextAt(QPainter& p, QPointF baseline, const QString& text) {
  p.drawText(baseline, text);
  if (currentWatch == nullptr) return;
  // tightBoundingRect is measured around an origin on the baseline, so translating it by
  // `baseline` places the glyph box where drawText put it.
  const QRectF ink = QFontMetricsF(p.font()).tightBoundingRect(text).translated(baseline);
  Note(p, text, ink, DeviceRoom(p));
}

void DrawTextIn(QPainter& p, const QRectF& box, int flags, const QString& text) {
  p.drawText(box, flags, text);
  if (currentWatch == nullptr) return;
  const QFontMetricsF metrics(p.font());
  // Where the line was laid out; the glyphs sit on its baseline.
  const QRectF line = p.boundingRect(box, flags, text);
  // The glyph box is placed at the laid-out line's left edge and moved down by the ascent onto its
  // baseline.
  const QRectF ink =
      metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
  QRectF room = DeviceRoom(p);
  // QPainter clips only when the line overflows the box and TextDontClip is absent, so only then
  // does the box narrow the room.
  if ((flags & Qt::TextDontClip) == 0 && !box.contains(line)) {
    room &= p.combinedTransform().mapRect(box);
  }
  Note(p, text, ink, room);
}

qreal CellBaseline(const QFont& font) {
  // For a 20-pixel font the baseline sits 17.6 pixels below the cell's top.
  return font.pixelSize() * 0.88;
}

void DrawTextTop(QPainter& p, QPointF cellTop, const QString& text) {
  DrawTextAt(p, cellTop + QPointF(0, CellBaseline(p.font())), text);
}

void NoteDrawnText(const QPainter& p, const QString& text, const QRectF& ink, bool stamp) {
  if (currentWatch != nullptr) Note(p, text, ink, DeviceRoom(p), stamp);
}

QFont FitToWidth(QFont font, const QString& text, qreal width) {
  int px = font.pixelSize();
  while (px > 8 && QFontMetricsF(font).horizontalAdvance(text) > width) font.setPixelSize(--px);
  return font;
}

}  // namespace ostrel::ui
