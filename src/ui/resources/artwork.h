// Drawing of each kind of picture in kPictureTable; the cache in pictures.cpp calls these once.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include "ui/resources/picture_table.h"
#include "ui/shell/translation.h"

class QPainter;

namespace ostrel::ui {

// A four-slice strip for a row whose kind IsStrip.
QImage DrawStrip(const PictureEntry& entry);

// Any other row.
QImage DrawArtwork(const PictureEntry& entry);

// The tool's mark: a frame with lamps along its edges and two crossing beams, in one colour.
void DrawLampFrameMark(QPainter& painter, const QRectF& box, const QColor& colour);

// The largest "宋体" face up to `pixelHeight` in which `text` fits `maxWidth`.
QFont FittedSongFont(const QString& text, int pixelHeight, bool bold, qreal maxWidth);

// The caption in the tool's language.
inline QString Caption(const PictureEntry& entry) {
  return Tr(entry.caption);
}

}  // namespace ostrel::ui
