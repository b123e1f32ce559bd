/*
 * Paints one simulation frame into a QImage. The image is cleared to the page background, then the
 * beam model is drawn when it is asked for: its rectangle, the lamps on both sides, the beams
 * still lit, and the touch and frame outlines. The frame counter and an optional notice follow,
 * each on a background patch, and last the reported points, converted to millimetres and mapped
 * through the view. A missing picture is replaced by a default one. A missing or empty model skips
 * both the model drawing and the points.
 */
#include "ui/simulation/simulation_painter.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>

#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {

namespace {

const QColor kModelColour{25, 134, 199};
const QColor kTouchColour{240, 64, 30};
const QColor kFrameOutlineColour{33, 33, 33};
constexpr int kLampRadius = 5;
constexpr int kPointRadius = 5;
constexpr int kOutlinePen = 6;
// A beam counts as lit when its level is above this share of the signal threshold; with a
// threshold of 100 its level must exceed 60.
constexpr double kLitShare = 0.6;
const QPointF kCounterAt{150, 10};
constexpr int kTextHeight = 18;

void DrawOutline(QPainter& p, const Outline& o, const SimulationView& v) {
  // A count of zero or less draws nothing, and a count above kMaxOutlinePoints is cut to that many
  // points.
  if (o.count <= 0) return;
  QPolygon polygon;
  for (int i = 0; i < o.count && i < kMaxOutlinePoints; ++i) {
    polygon << QPoint(v.X(o.points[i].x), v.Y(o.points[i].y));
  }
  p.drawPolygon(polygon);
}

void DrawModel(QPainter& p, const SimulationPicture& pic, const BeamModel& m,
               const SimulationView& v, int signalThreshold) {
  // Model units run from (0,0) to (Xsize, Ysize), and v.X and v.Y map them to pixels, so the
  // rectangle is the frame's edge on screen.
  const float xSize = static_cast<float>(m.Xsize());
  const float ySize = static_cast<float>(m.Ysize());
  const int left = v.X(0);
  const int top = v.Y(0);
  const int right = v.X(xSize);
  const int bottom = v.Y(ySize);
  p.setPen(QPen(kModelColour, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));

  for (int k = 0; k < m.EmitterCount(kScanX); ++k) {
    // Lamp positions are truncated toward zero before mapping, and each X emitter's lamp is marked
    // on both the top and the bottom edge.
    const int x = v.X(std::trunc(m.LampPosition(kScanX, m.Emitter(kScanX, k).lamp)));
    p.drawEllipse(QPoint(x, top), kLampRadius, kLampRadius);
    p.drawEllipse(QPoint(x, bottom), kLampRadius, kLampRadius);
  }
  for (int k = 0; k < m.EmitterCount(kScanY); ++k) {
    const int y = v.Y(std::trunc(m.LampPosition(kScanY, m.Emitter(kScanY, k).lamp)));
    p.drawEllipse(QPoint(left, y), kLampRadius, kLampRadius);
    p.drawEllipse(QPoint(right, y), kLampRadius, kLampRadius);
  }

  // The X beams of each emitter and the Y beams by their arrival: every beam once. A blocked
  // beam is not drawn, so a finger shows as a gap in the light.
  const double lit = kLitShare * signalThreshold;
  const auto beams = m.Beams();
  const auto isLit = [&](int b) {
    // A beam index past the end of levels counts as unlit, so a picture with no levels, such as
    // the default one, draws no beams.
    return static_cast<std::size_t>(b) < pic.levels.size() && pic.levels[b] > lit;
  };
  for (int k = 0; k < m.FanCount(kFanXLeaving); ++k) {
    for (const std::uint16_t b : m.FanBeams(kFanXLeaving, k)) {
      if (!isLit(b)) continue;
      const Beam& beam = beams[b];
      // An X beam runs from its start on the top edge to start + slope * ySize on the bottom edge;
      // start 10, slope 0.5 and ySize 40 end it at 30 model units.
      p.drawLine(v.X(beam.start), top, v.X(beam.start + beam.slope * ySize), bottom);
    }
  }
  for (int k = 0; k < m.FanCount(kFanYArriving); ++k) {
    for (const std::uint16_t b : m.FanBeams(kFanYArriving, k)) {
      if (!isLit(b)) continue;
      const Beam& beam = beams[b];
      // Y beams cross from the left edge to the right edge in the same way, their end moved by
      // slope * xSize.
      p.drawLine(left, v.Y(beam.start), right, v.Y(beam.start + beam.slope * xSize));
    }
  }

  // The brush is still NoBrush from above, so the outline polygons stay unfilled and only their
  // thick edge is drawn.
  p.setPen(QPen(kTouchColour, kOutlinePen));
  for (int i = 0; i < pic.touchOutlineCount && i < kMaxFrameTouches; ++i) {
    DrawOutline(p, pic.touchOutlines[i], v);
  }
  p.setPen(QPen(kFrameOutlineColour, kOutlinePen));
  for (int i = 0; i < pic.frameOutlines.count && i < kFrameOutlineSlots; ++i) {
    DrawOutline(p, pic.frameOutlines.outlines[i], v);
  }
}

}  // namespace

void PaintSimulation(QImage& image, const SimulationScene& scene) {
  image.fill(kPageBackground);
  QPainter p(&image);
  // Antialiasing is turned off, so lines and circles are drawn on whole pixels.
  p.setRenderHint(QPainter::Antialiasing, false);
  const SimulationPicture empty;
  // With no picture the default one is used, so the counter still shows its default values.
  const SimulationPicture& pic = scene.picture != nullptr ? *scene.picture : empty;
  const bool model = scene.model != nullptr && !scene.model->Empty();
  if (scene.drawModel && model) DrawModel(p, pic, *scene.model, scene.view, scene.signalThreshold);

  // The texts stand on the page's background, readable also where the view has moved the
  // frame under them.
  const auto text = [&](QPointF at, const QString& t) {
    // The metrics come from the painter's current font, so the patch follows the notice's refitted
    // font as well as the counter's font.
    const QFontMetricsF metrics(p.font());
    p.fillRect(
        QRectF(at.x() - 2, at.y() - 2, metrics.horizontalAdvance(t) + 4, metrics.height() + 4),
        kPageBackground);
    DrawTextTop(p, at, t);
  };
  p.setFont(SongFont(kTextHeight));
  p.setPen(kTouchColour);
  const QString counter =
      Tr(OSTREL_TR("ostrel", "当前帧：%1 - %2")).arg(pic.frameCounter).arg(pic.frameNumber);
  text(kCounterAt, counter);
  if (!scene.notice.isEmpty()) {
    // Right of the counter, within the screen.
    const qreal from = kCounterAt.x() + QFontMetricsF(p.font()).horizontalAdvance(counter) + 40;
    const qreal room = image.width() - from - 10;
    if (room > 0) {
      // The painter's font is swapped for FitToWidth's result for this room before the notice is
      // drawn.
      p.setFont(FitToWidth(p.font(), scene.notice, room));
      text({from, kCounterAt.y()}, scene.notice);
    }
  }

  // Points need the model to be converted to millimetres, so without one only the texts are
  // painted.
  if (!model) return;
  p.setPen(Qt::NoPen);
  p.setBrush(kTouchColour);
  for (const ReportedPoint& rp : pic.points) {
    if (rp.Empty()) continue;
    const OutlinePoint mm = ReportedPointMm(*scene.model, rp);
    p.drawEllipse(QPoint(scene.view.X(mm.x), scene.view.Y(mm.y)), kPointRadius, kPointRadius);
  }
}

}  // namespace ostrel::ui
