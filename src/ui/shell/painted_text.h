// Painted texts and where they land. The pages and views draw their texts through these
// helpers; while a TextWatch lives on a thread, every text drawn there is noted with the
// rectangle its glyphs cover and the rectangle it may cover, in the painter's device pixels.
// The layout checks use it to find texts that are cut, run off their page or into each other.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace ostrel::ui {

struct PaintedText {
  QString text;
  QRectF ink;   // the glyphs' bounding box
  QRectF room;  // the device, narrowed by the painter's clip and by a box that clips
  // Put over everything on purpose (the large fail mark across a chart): it only has to stay
  // in its room.
  bool stamp = false;
};

class TextWatch {
 public:
  TextWatch();
  ~TextWatch();
  TextWatch(const TextWatch&) = delete;
  TextWatch& operator=(const TextWatch&) = delete;

  const std::vector<PaintedText>& Texts() const { return texts_; }
  void Clear() { texts_.clear(); }

  // The watch of this thread, or null.
  static TextWatch* Current();
  void Note(PaintedText text) { texts_.push_back(std::move(text)); }

 private:
  std::vector<PaintedText> texts_;
  TextWatch* previous_;
};

// One line with its baseline starting at `baseline`.
void DrawTextAt(QPainter& p, QPointF baseline, const QString& text);
// Laid out in `box` by `flags` (Qt::AlignmentFlag, Qt::TextFlag); as QPainter does, clipped to
// the box when the line does not fit in it, unless Qt::TextDontClip is given.
void DrawTextIn(QPainter& p, const QRectF& box, int flags, const QString& text);

// The pages place a text by the top-left corner of its character cell, one pixel height tall
// with the glyphs' tops near the cell's top, as the face they were laid out for does. A CJK
// face's line box is taller, and its top would push the glyphs several pixels further down.
qreal CellBaseline(const QFont& font);
void DrawTextTop(QPainter& p, QPointF cellTop, const QString& text);

// A text put on the page by other means (a prepared image of it): `ink` is where its glyphs
// landed, in the painter's coordinates.
void NoteDrawnText(const QPainter& p, const QString& text, const QRectF& ink, bool stamp = false);

// `font` made smaller, a pixel at a time, until `text` is at most `width` wide (not below 8
// pixels). Texts measured for the narrow Latin glyphs of the pages' original face are wider in
// the CJK face that stands in for it.
QFont FitToWidth(QFont font, const QString& text, qreal width);

}  // namespace ostrel::ui
