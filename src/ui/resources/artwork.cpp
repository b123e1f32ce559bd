// The single pictures: banner, status marks, home page illustrations, About title band, icon.
#include "ui/resources/artwork.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

#include "ui/shell/drawing.h"

namespace ostrel::ui {
namespace {

const QColor kLightText = kPageBackground;
const QColor kSoftLightText{188, 222, 243};
const QColor kWhite{255, 255, 255};
const QColor kDarkText{40, 56, 72};
const QColor kGreyText{126, 137, 148};
const QColor kGreen{46, 170, 90};
const QColor kBrightGreen{76, 217, 100};
const QColor kGreyMark{172, 183, 192};
const QColor kScreenLight{222, 236, 246};
const QColor kBezel{52, 64, 78};
const QColor kStand{84, 98, 112};
const QColor kSkin{248, 214, 182};
const QColor kSkinEdge{190, 140, 104};
const QColor kNail{253, 235, 222};

QColor WithAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// The version text the main window draws on the banner decides where the mark and the names go.
void DrawBanner(QPainter& p, const PictureEntry& entry) {
  // The main window writes its version at (55,5)-(195,30) of the banner, so nothing is drawn
  // there: the mark stays left of it and the names go on the line below.
  DrawLampFrameMark(p, QRectF(5, 12.5, 45, 45), kLightText);
  // QStringList::value returns an empty string for a missing index, so a caption without a newline
  // draws only its first line and nothing after it.
  const QStringList lines = Caption(entry).split(QLatin1Char('\n'));
  const qreal baseline = 58;
  qreal x = 57;
  const QFont name = SongFont(22, true);
  p.setFont(name);
  p.setPen(kLightText);
  p.drawText(QPointF(x, baseline), lines.value(0));
  // The second line starts 12 px after the first line's advance, and its font shrinks to the width
  // that is left minus a 4 px margin. For example, on the 400 px banner a name 150 px wide puts x
  // at 219 and leaves 177 px.
  x += QFontMetricsF(name).horizontalAdvance(lines.value(0)) + 12;
  p.setFont(FittedSongFont(lines.value(1), 16, false, entry.width - x - 4));
  p.setPen(kSoftLightText);
  p.drawText(QPointF(x, baseline), lines.value(1));
}

void DrawBandStatus(QPainter& p, const PictureEntry& entry, bool connected) {
  // For a 20×20 picture the dot is centred at (10,10). A radius of 6.5 plus the 1.5 px outline
  // leaves a small margin to the edge.
  const QPointF centre(entry.width / 2.0, entry.height / 2.0);
  p.setPen(QPen(kLightText, 1.5));
  p.setBrush(connected ? kBrightGreen : kGreyMark);
  p.drawEllipse(centre, 6.5, 6.5);
  // The off state adds a diagonal slash across the grey dot.
  if (!connected) {
    p.setPen(QPen(kWarningColour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-4.5, 4.5), centre + QPointF(4.5, -4.5));
  }
}

void DrawHomeStatus(QPainter& p, const PictureEntry& entry, bool connected) {
  // The 30 px disc centred at x 45 spans 15 to 75. The text box starts at 88 and ends 4 px before
  // the right edge, which is 168 px wide for the 260 px entry.
  const QPointF centre(45, entry.height / 2.0);
  p.setPen(Qt::NoPen);
  p.setBrush(connected ? kGreen : kGreyMark);
  p.drawEllipse(centre, 30, 30);
  p.setPen(QPen(kWhite, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  if (connected) {
    // These are the three corners of the check mark, relative to the disc centre.
    const QPointF check[] = {centre + QPointF(-15, 1), centre + QPointF(-4, 12),
                             centre + QPointF(16, -10)};
    p.drawPolyline(check, 3);
  } else {
    p.drawLine(centre + QPointF(-11, -11), centre + QPointF(11, 11));
    p.drawLine(centre + QPointF(-11, 11), centre + QPointF(11, -11));
  }
  const QString words = Caption(entry);
  const QRectF textBox(88, 0, entry.width - 92, entry.height);
  p.setPen(connected ? kDarkText : kGreyText);
  p.setFont(FittedSongFont(words, 22, true, textBox.width()));
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, words);
}

void DrawFrameIllustration(QPainter& p) {
  // A touch frame seen from the front: emitters along the top and left bars, receivers facing
  // them, the beams between them and a finger's contact where two beams are broken.
  const QRectF outer(6, 14, 140, 104);
  // An inset of 11 on each side turns the 140×104 outer rect into an opening from (17,25) to
  // (135,107).
  const QRectF opening = outer.adjusted(11, 11, -11, -11);
  p.setPen(Qt::NoPen);
  p.setBrush(kBandColour);
  p.drawRoundedRect(outer, 7, 7);
  p.setBrush(kScreenLight);
  p.drawRect(opening);

  const QPointF touch(98, 70);
  p.setPen(QPen(WithAlpha(kWarningColour, 70), 1));
  // Vertical beams run every 12 px from 8 px in: x = 25, 37, …, 133, which is ten beams, because
  // the loop stops before the opening's right edge at 135.
  for (qreal x = opening.left() + 8; x < opening.right(); x += 12) {
    p.drawLine(QPointF(x, opening.top()), QPointF(x, opening.bottom()));
  }
  // Horizontal beams start 7 px in: y = 32, 44, …, 104, which is seven beams.
  for (qreal y = opening.top() + 7; y < opening.bottom(); y += 12) {
    p.drawLine(QPointF(opening.left(), y), QPointF(opening.right(), y));
  }
  p.setPen(Qt::NoPen);
  // The lamps reuse the beam coordinates so each lamp sits at a beam's end. The y of 5.5 px
  // centres them in the 11 px bar, with warning-coloured emitters on the top bar and light
  // receivers on the bottom one.
  for (qreal x = opening.left() + 8; x < opening.right(); x += 12) {
    p.setBrush(kWarningColour);
    p.drawEllipse(QPointF(x, outer.top() + 5.5), 2.2, 2.2);
    p.setBrush(kLightText);
    p.drawEllipse(QPointF(x, outer.bottom() - 5.5), 2.2, 2.2);
  }
  for (qreal y = opening.top() + 7; y < opening.bottom(); y += 12) {
    p.setBrush(kWarningColour);
    p.drawEllipse(QPointF(outer.left() + 5.5, y), 2.2, 2.2);
    p.setBrush(kLightText);
    p.drawEllipse(QPointF(outer.right() - 5.5, y), 2.2, 2.2);
  }
  // The contact is drawn as a translucent halo followed by a solid core.
  p.setBrush(WithAlpha(kBandColour, 90));
  p.drawEllipse(touch, 10, 10);
  p.setBrush(kBandColour);
  p.drawEllipse(touch, 5, 5);

  // The USB lead, down to its plug.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kBezel, 3, Qt::SolidLine, Qt::RoundCap));
  // The lead leaves the bottom centre of the frame at (76,118) and curves down to (96,134). There
  // the plug body spans y 133–143 and its tip reaches 148, inside the 150 px picture.
  QPainterPath lead(QPointF(outer.center().x(), outer.bottom()));
  lead.cubicTo(QPointF(76, 128), QPointF(96, 124), QPointF(96, 134));
  p.drawPath(lead);
  p.setPen(Qt::NoPen);
  p.setBrush(kBezel);
  p.drawRoundedRect(QRectF(90, 133, 12, 10), 2, 2);
  p.setBrush(kSeparatorColour);
  p.drawRect(QRectF(92, 143, 8, 5));
}

void DrawFinger(QPainter& p, const QPointF& tip) {
  // save and restore keep the translate and rotate local, so the caller's painter state is
  // unchanged afterwards.
  p.save();
  p.translate(tip);
  p.rotate(-35);  // the hand comes in from the lower right
  p.setPen(QPen(kSkinEdge, 1.5));
  p.setBrush(kSkin);
  // In the rotated frame the finger runs 64 px back from the tip and the hand block overlaps it
  // from y 44. The two short lines at x 8 and 19 mark knuckles.
  p.drawRoundedRect(QRectF(-8, -2, 16, 64), 8, 8);
  p.drawRoundedRect(QRectF(-12, 44, 46, 56), 16, 16);
  p.setPen(QPen(kSkinEdge, 1.2, Qt::SolidLine, Qt::RoundCap));
  for (qreal x : {8.0, 19.0}) p.drawLine(QPointF(x, 48), QPointF(x, 60));
  p.setPen(Qt::NoPen);
  p.setBrush(kNail);
  // The nail is drawn last, at the tip end, so it covers the finger outline there.
  p.drawRoundedRect(QRectF(-5, 2, 10, 11), 4, 4);
  p.restore();
}

void DrawDisplayIllustration(QPainter& p) {
  const QRectF bezel(12, 8, 196, 132);
  // An inset of 9 gives a glass area from (21,17) to (199,131).
  const QRectF screen = bezel.adjusted(9, 9, -9, -9);
  p.setPen(Qt::NoPen);
  p.setBrush(kStand);
  // The neck hangs from the bezel's bottom edge at y 140 down to 166. The base at 164–173 overlaps
  // it, so no gap shows.
  const QPointF neck[] = {{100, 140}, {120, 140}, {125, 166}, {95, 166}};
  p.drawPolygon(neck, 4);
  p.drawRoundedRect(QRectF(68, 164, 84, 9), 4, 4);
  // The bezel is painted after the stand so it covers the neck's top edge.
  p.setBrush(kBezel);
  p.drawRoundedRect(bezel, 8, 8);
  QLinearGradient glass(screen.topLeft(), screen.bottomRight());
  glass.setColorAt(0, kScreenLight);
  glass.setColorAt(1, QColor(166, 206, 234));
  p.setBrush(glass);
  p.drawRect(screen);

  // The frame's beam grid over the glass; the two beams the finger breaks stand out.
  const QPointF touch(140, 76);
  p.setPen(QPen(WithAlpha(kWarningColour, 55), 1));
  // Grid lines run every 18 px across from x 37 and every 14 px down. They are faint so the two
  // highlighted beams read clearly.
  for (qreal x = screen.left() + 16; x < screen.right(); x += 18) {
    p.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
  }
  for (qreal y = screen.top() + 14; y < screen.bottom(); y += 14) {
    p.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
  }
  // The highlighted beams pass exactly through the touch point. They are drawn independently of
  // the grid, so they need not lie on a grid line.
  p.setPen(QPen(WithAlpha(kWarningColour, 210), 1.6));
  p.drawLine(QPointF(screen.left(), touch.y()), QPointF(screen.right(), touch.y()));
  p.drawLine(QPointF(touch.x(), screen.top()), QPointF(touch.x(), screen.bottom()));
  p.setBrush(Qt::NoBrush);
  // The three rings have radii 9, 16 and 23 with alpha 200, 140 and 80, fading outward.
  for (int ring = 0; ring < 3; ++ring) {
    p.setPen(QPen(WithAlpha(kBandColour, 200 - 60 * ring), 2));
    p.drawEllipse(touch, 9.0 + 7 * ring, 9.0 + 7 * ring);
  }
  // The finger is drawn last so it lies over the grid and rings.
  DrawFinger(p, touch);
}

void DrawTitleBand(QPainter& p, const PictureEntry& entry) {
  const QString title = Caption(entry);
  // The title has a 12 px margin at each side, and its font shrinks until the title fits that
  // width.
  const QRectF box(12, 0, entry.width - 24, entry.height);
  p.setPen(kLightText);
  p.setFont(FittedSongFont(title, 23, true, box.width()));
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, title);
}

void DrawAppIcon(QPainter& p, const PictureEntry& entry) {
  // A 1 px inset keeps the antialiased edge inside the image. For 48 px this gives a 46 px square
  // whose corner radius is 20 %, about 9.2 px, with the mark 8 px further in.
  const QRectF square(1, 1, entry.width - 2, entry.height - 2);
  QLinearGradient fill(square.topLeft(), square.bottomLeft());
  fill.setColorAt(0, QColor(48, 156, 220));
  fill.setColorAt(1, kBandColour);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(square, square.width() * 0.2, square.height() * 0.2);
  DrawLampFrameMark(p, square.adjusted(8, 8, -8, -8), kWhite);
}

}  // namespace

void DrawLampFrameMark(QPainter& p, const QRectF& box, const QColor& colour) {
  // The stroke scales with the smaller side but never goes below 1.5. A 45 px box gives about 3.2,
  // and a 30 px box gives about 2.1.
  const qreal side = std::min(box.width(), box.height());
  const qreal stroke = std::max(1.5, side / 14);
  // An inset of half a stroke keeps the whole pen width inside the given box.
  const QRectF frame = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.save();
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, stroke));
  p.drawRoundedRect(frame, side * 0.12, side * 0.12);

  // Lamps just inside the frame: four along the top and bottom, three down each side.
  const QRectF lamps = frame.adjusted(stroke * 1.6, stroke * 1.6, -stroke * 1.6, -stroke * 1.6);
  const qreal radius = stroke * 0.55;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < 4; ++i) {
    // The top and bottom lamps sit at 1/8, 3/8, 5/8 and 7/8 of the width.
    const qreal x = lamps.left() + (i + 0.5) * lamps.width() / 4;
    p.drawEllipse(QPointF(x, lamps.top()), radius, radius);
    p.drawEllipse(QPointF(x, lamps.bottom()), radius, radius);
  }
  for (int i = 1; i <= 3; ++i) {
    // The side lamps sit at quarter heights only, which leaves the corners free of dots.
    const qreal y = lamps.top() + i * lamps.height() / 4;
    p.drawEllipse(QPointF(lamps.left(), y), radius, radius);
    p.drawEllipse(QPointF(lamps.right(), y), radius, radius);
  }

  // Two beams between facing lamps, crossing where a finger would be.
  const qreal beamX = lamps.left() + 2.5 * lamps.width() / 4;
  const qreal beamY = lamps.top() + 2 * lamps.height() / 4;
  // The beam pen is kept at least 1 px wide even for small marks.
  p.setPen(QPen(WithAlpha(colour, 190), std::max(1.0, stroke * 0.4)));
  p.drawLine(QPointF(beamX, lamps.top()), QPointF(beamX, lamps.bottom()));
  p.drawLine(QPointF(lamps.left(), beamY), QPointF(lamps.right(), beamY));
  p.setPen(QPen(colour, std::max(1.0, stroke * 0.5)));
  p.drawEllipse(QPointF(beamX, beamY), stroke * 1.3, stroke * 1.3);
  p.restore();
}

QImage DrawArtwork(const PictureEntry& entry) {
  // Only the icon keeps an alpha channel. Every other picture is opaque RGB32.
  const bool icon = entry.kind == PictureKind::kAppIcon;
  QImage image(entry.width, entry.height,
               icon ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // Each picture sits on the band or on the page; filling with that colour makes the
  // antialiased edges blend as they will on screen.
  switch (entry.kind) {
    case PictureKind::kBanner:
    case PictureKind::kBandStatusOn:
    case PictureKind::kBandStatusOff:
    case PictureKind::kTitleBand:
      image.fill(kBandColour);
      break;
    case PictureKind::kAppIcon:
      image.fill(Qt::transparent);
      break;
    // The default case covers the home status pictures and both illustrations, which sit on the
    // page background.
    default:
      image.fill(kPageBackground);
      break;
  }
  QPainter p(&image);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  // Strip kinds reach the default case here and come back as a plain fill, since DrawStrip draws
  // them.
  switch (entry.kind) {
    case PictureKind::kBanner:
      DrawBanner(p, entry);
      break;
    case PictureKind::kBandStatusOn:
    case PictureKind::kBandStatusOff:
      DrawBandStatus(p, entry, entry.kind == PictureKind::kBandStatusOn);
      break;
    case PictureKind::kHomeStatusOn:
    case PictureKind::kHomeStatusOff:
      DrawHomeStatus(p, entry, entry.kind == PictureKind::kHomeStatusOn);
      break;
    case PictureKind::kFrameIllustration:
      DrawFrameIllustration(p);
      break;
    case PictureKind::kDisplayIllustration:
      DrawDisplayIllustration(p);
      break;
    case PictureKind::kTitleBand:
      DrawTitleBand(p, entry);
      break;
    case PictureKind::kAppIcon:
      DrawAppIcon(p, entry);
      break;
    default:
      break;
  }
  return image;
}

}  // namespace ostrel::ui
