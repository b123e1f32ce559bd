// The four-slice button strips: page tabs on the band, caption buttons, rounded page buttons.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/resources/artwork.h"
#include "ui/shell/drawing.h"

namespace ostrel::ui {
namespace {

// The values double as slice positions: DrawStrip casts its loop counter 0 to 3 to Slice, so this
// order is also the left-to-right order of the slices in every strip.
enum Slice { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

const QColor kLightText = kPageBackground;
const QColor kWhite{255, 255, 255};
const QColor kHoverBlue{58, 158, 218};
const QColor kPressedBlue{17, 102, 156};
const QColor kMutedBlue{112, 146, 170};  // a disabled control on the band
const QColor kMutedText{178, 192, 203};
const QColor kTabDivider{66, 156, 212};
const QColor kCloseRed{232, 17, 35};
const QColor kClosePressedRed{166, 12, 26};
const QColor kDisabledGrey{188, 197, 205};  // a disabled control on the page
const QColor kDisabledText{240, 243, 246};

// Normal and disabled slices stay flat on the band with a divider; hover and pressed raise a
// rounded tab, and the pressed tab uses page colours, which is the selected-page look.
void DrawPageTab(QPainter& p, const QSizeF& size, Slice slice, const QString& caption) {
  const qreal w = size.width();
  const qreal h = size.height();
  p.fillRect(QRectF(0, 0, w, h), slice == kDisabled ? kMutedBlue : kBandColour);
  QColor text = kLightText;
  if (slice == kNormal || slice == kDisabled) {
    // A short divider keeps neighbouring tabs apart on the flat band.
    p.fillRect(QRectF(w - 1, 14, 1, h - 26), kTabDivider);
    if (slice == kDisabled) text = kMutedText;
  } else {
    // The tab runs past the bottom edge so only its top corners are round; the selected one has
    // the page colour, so it joins the page area directly below the row of buttons.
    QPainterPath tab;
    // This rectangle ends 12 px below the slice, and DrawStrip's clip cuts that part off along
    // with the lower corners; the 2-px side insets leave band colour between neighbouring tabs.
    tab.addRoundedRect(QRectF(2, 4, w - 4, h + 8), 5, 5);
    p.fillPath(tab, slice == kPressed ? kPageBackground : kHoverBlue);
    text = slice == kPressed ? kBandColour : kWhite;
  }
  p.setPen(text);
  p.setFont(FittedSongFont(caption, 18, true, w - 12));
  // The text box starts 4 px down, where the raised tab starts, so the caption centres on the tab
  // rather than on the whole slice.
  p.drawText(QRectF(0, 4, w, h - 4), Qt::AlignCenter, caption);
}

// Only the close button's hover and pressed fills are red; the others use blue, and the disabled
// slice keeps the band fill and only mutes the glyph.
void DrawCaptionButton(QPainter& p, const QSizeF& size, Slice slice, PictureKind kind) {
  const bool close = kind == PictureKind::kCloseButton;
  QColor fill = kBandColour;
  QColor glyph = kLightText;
  if (slice == kHover) {
    fill = close ? kCloseRed : kHoverBlue;
    glyph = kWhite;
  } else if (slice == kPressed) {
    fill = close ? kClosePressedRed : kPressedBlue;
    glyph = kWhite;
  } else if (slice == kDisabled) {
    glyph = kMutedBlue;
  }
  p.fillRect(QRectF(QPointF(0, 0), size), fill);

  // Whole-pixel centre so that one- and two-pixel strokes stay crisp.
  const qreal cx = std::floor(size.width() / 2);
  const qreal cy = std::floor(size.height() / 2);
  switch (kind) {
    case PictureKind::kHelpButton: {
      p.setPen(QPen(glyph, 1.4));
      p.setBrush(Qt::NoBrush);
      // A ring of radius 7.5 half a pixel below the centre, then a dot above the centre and a 6-px
      // stem below it.
      p.drawEllipse(QPointF(cx, cy + 0.5), 7.5, 7.5);
      p.setPen(Qt::NoPen);
      p.setBrush(glyph);
      p.drawEllipse(QPointF(cx, cy - 3.2), 1.2, 1.2);
      p.fillRect(QRectF(cx - 1, cy - 1, 2, 6), glyph);
      break;
    }
    case PictureKind::kMinimiseButton:
      p.fillRect(QRectF(cx - 5, cy + 1, 10, 2), glyph);
      break;
    case PictureKind::kCloseButton: {
      p.setPen(QPen(glyph, 1.6, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(cx - 5, cy - 5), QPointF(cx + 5, cy + 5));
      p.drawLine(QPointF(cx - 5, cy + 5), QPointF(cx + 5, cy - 5));
      break;
    }
    default:
      break;
  }
}

// The page colour goes down first so the corners outside the rounded shape show the page rather
// than DrawStrip's band fill; the half-pixel inset keeps the antialiased edge inside the slice.
void DrawRoundedButton(QPainter& p, const QSizeF& size, Slice slice, const QString& caption,
                       qreal radius, int textHeight, bool bold) {
  p.fillRect(QRectF(QPointF(0, 0), size), kPageBackground);
  QColor fill = kBandColour;
  QColor text = kWhite;
  switch (slice) {
    case kNormal:
      break;
    case kHover:
      fill = kHoverBlue;
      break;
    case kPressed:
      fill = kPressedBlue;
      break;
    case kDisabled:
      fill = kDisabledGrey;
      text = kDisabledText;
      break;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), radius, radius);
  p.setPen(text);
  // The caption keeps clear of both rounded ends plus 4 px: a 152-px button with radius 6 leaves
  // 152 - 12 - 4 = 136 px.
  p.setFont(FittedSongFont(caption, textHeight, bold, size.width() - 2 * radius - 4));
  // The pressed caption sinks by a pixel, as a pushed button does.
  const qreal sink = slice == kPressed ? 1 : 0;
  p.drawText(QRectF(0, sink, size.width(), size.height()), Qt::AlignCenter, caption);
}

void DrawStripSlice(QPainter& p, const PictureEntry& entry, Slice slice) {
  const QSizeF size(entry.width, entry.height);
  switch (entry.kind) {
    case PictureKind::kPageTab:
      DrawPageTab(p, size, slice, Caption(entry));
      break;
    case PictureKind::kHelpButton:
    case PictureKind::kMinimiseButton:
    case PictureKind::kCloseButton:
      DrawCaptionButton(p, size, slice, entry.kind);
      break;
    case PictureKind::kPageButton:
      DrawRoundedButton(p, size, slice, Caption(entry), 6, 20, true);
      break;
    case PictureKind::kDialogButton:
      DrawRoundedButton(p, size, slice, Caption(entry), 4, 16, false);
      break;
    default:
      break;
  }
}

}  // namespace

// Tries the requested size, then each size one pixel smaller, stopping at the first that fits; the
// 8-px font is returned unchecked when nothing larger fits, and a request of 8 px or less comes
// back as asked.
QFont FittedSongFont(const QString& text, int pixelHeight, bool bold, qreal maxWidth) {
  QFont font = SongFont(pixelHeight, bold);
  for (int px = pixelHeight - 1; px >= 8; --px) {
    if (QFontMetricsF(font).horizontalAdvance(text) <= maxWidth) break;
    font = SongFont(px, bold);
  }
  return font;
}

QImage DrawStrip(const PictureEntry& entry) {
  // Four slices side by side with no alpha channel, pre-filled with band colour so anything a
  // slice leaves unpainted shows the band.
  QImage strip(kStripSlices * entry.width, entry.height, QImage::Format_RGB32);
  strip.fill(kBandColour);
  QPainter p(&strip);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  for (int s = 0; s < kStripSlices; ++s) {
    p.save();
    // Each slice is drawn in its own coordinates and clipped to them, so overruns such as the page
    // tab's bottom cannot spill into a neighbour; restore undoes both before the next slice.
    p.translate(s * entry.width, 0);
    p.setClipRect(QRect(0, 0, entry.width, entry.height));
    DrawStripSlice(p, entry, static_cast<Slice>(s));
    p.restore();
  }
  return strip;
}

}  // namespace ostrel::ui
