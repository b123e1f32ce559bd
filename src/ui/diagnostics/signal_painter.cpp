#include "ui/diagnostics/signal_painter.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "diagnostics/device_check_layout.h"
#include "diagnostics/signal_scan.h"
#include "ui/resources/pictures.h"
#include "ui/shell/drawing.h"
#include "ui/shell/painted_text.h"
#include "ui/shell/translation.h"

namespace ostrel::ui {
namespace {

const QColor kBackground{241, 248, 252};
const QColor kInk{33, 33, 33};
const QColor kGood{25, 134, 199};
const QColor kBad{240, 64, 30};
const QColor kStandard{250, 138, 18};
const QColor kPower{92, 193, 24};
const QColor kFluctuation{163, 73, 164};
const QColor kPass{11, 100, 18};
const QColor kFail{240, 6, 6};

constexpr int kAxisTextHeight = 18;

// "宋体" at a pixel height with a weight on the 0..1000 scale the pages give (values above
// 1000 are the heaviest face) and, where a character width is given, a stretch that comes
// near it: a CJK face's Latin glyphs are about half as wide as high.
QFont Face(int height, int weight, int charWidth = 0) {
  QFont font = SongFont(height);
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  if (charWidth > 0) font.setStretch(std::clamp(200 * charWidth / height, 1, 4000));
  return font;
}

QString Utf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The text cell is one pixel height tall, as the pages' heights are meant, with the glyphs'
// tops near the cell's top (a CJK face's ideographs reach about 0.88 em above the baseline);
// an opaque background fills just that cell, not the face's taller line box.
int Baseline(int pixelHeight) {
  return pixelHeight * 88 / 100;
}

int TextWidth(const QPainter& p, const QString& text) {
  return QFontMetrics(p.font()).horizontalAdvance(text);
}

int TextHeight(const QPainter& p) {
  return p.font().pixelSize();
}

// The glyphs of a text placed by its cell's top at `y`, in the painter's font.
QRectF InkAt(const QPainter& p, int y, const QString& text) {
  return QFontMetricsF(p.font()).tightBoundingRect(text).translated(
      0, y + Baseline(p.font().pixelSize()));
}

// Text placed by the top-left corner of its cell.
void Text(QPainter& p, int x, int y, const QString& text) {
  const int px = p.font().pixelSize();
  if (p.backgroundMode() == Qt::OpaqueMode) {
    p.fillRect(x, y, TextWidth(p, text), px, p.background());
    p.setBackgroundMode(Qt::TransparentMode);
    DrawTextAt(p, QPointF(x, y + Baseline(px)), text);
    p.setBackgroundMode(Qt::OpaqueMode);
  } else {
    DrawTextAt(p, QPointF(x, y + Baseline(px)), text);
  }
}

void Text(QPainter& p, int x, int y, const std::string& text) {
  Text(p, x, y, Utf8(text));
}

void UseColour(QPainter& p, const QColor& c) {
  p.setPen(QPen(c));
}

// The bar chart's large "NG×" on a transparent ground, rendered once per worker thread: its
// heavy 150-pixel glyphs cost more than all the rest of a frame.
struct LargeMark {
  QImage image;
  int width = 0;  // of the text cell, as placed
  int height = 0;
  int margin = 0;  // room around the cell for glyph parts outside it
  QRectF ink;      // the glyphs, in the image
};

const LargeMark& FailMark() {
  thread_local LargeMark mark;
  if (!mark.image.isNull()) return mark;
  const QFont font = Face(150, 1200, 100);
  const QString text = Tr(kFailMark);
  mark.width = QFontMetrics(font).horizontalAdvance(text);
  mark.height = font.pixelSize();
  mark.margin = mark.height / 2;
  mark.image = QImage(mark.width + 2 * mark.margin, mark.height + 2 * mark.margin,
                      QImage::Format_ARGB32_Premultiplied);
  mark.image.fill(Qt::transparent);
  QPainter painter(&mark.image);
  painter.setFont(font);
  painter.setPen(QPen(kFail));
  const QPointF baseline(mark.margin, mark.margin + Baseline(mark.height));
  painter.drawText(baseline, text);
  mark.ink = QFontMetricsF(font).tightBoundingRect(text).translated(baseline);
  return mark;
}

void UseLinePen(QPainter& p, const QColor& c, int width, Qt::PenStyle style) {
  QPen pen(c);
  pen.setWidth(width);
  pen.setStyle(style);
  p.setPen(pen);
}

// Solid rectangles written straight into a 32-bit image: hundreds of narrow bars per frame
// cost a painter call each otherwise. Used while no painter is active on the image.
class RectFiller {
 public:
  explicit RectFiller(QImage& image) : image_(image) {
    const QImage::Format f = image.format();
    direct_ = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
              f == QImage::Format_ARGB32_Premultiplied;
    if (direct_) {
      bits_ = image.bits();
      stride_ = image.bytesPerLine();
    }
  }

  void Fill(int x, int y, int w, int h, const QColor& colour) {
    const QRect r = QRect(x, y, w, h).intersected(image_.rect());
    if (r.isEmpty()) return;
    if (!direct_) {
      QPainter p(&image_);
      p.fillRect(r, colour);
      return;
    }
    const QRgb c = colour.rgb();
    const int width = r.width();
    const qsizetype step = stride_ / static_cast<qsizetype>(sizeof(QRgb));
    QRgb* line = reinterpret_cast<QRgb*>(bits_ + r.top() * stride_) + r.left();
    for (int row = r.height(); row > 0; --row, line += step) {
      for (int k = 0; k < width; ++k) line[k] = c;
    }
  }

 private:
  QImage& image_;
  bool direct_ = false;
  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
};

template <class Colour>
void Bars(RectFiller& f, const LampValues& v, int base, int barWidth, float scale,
          const Colour& colour) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    const int h = static_cast<int>(static_cast<float>(v[i]) * scale);
    f.Fill(static_cast<int>(i) * barWidth + 2, base - h - 1, barWidth, h, colour(i, v[i]));
  }
}

void PlainBars(RectFiller& f, const std::array<LampValues, 2>& arrays, const ScanGeometry& g,
               const QColor& c) {
  const auto same = [&](std::size_t, int) { return c; };
  Bars(f, arrays[kAxisX], g.xBase, g.barWidth, g.scale, same);
  Bars(f, arrays[kAxisY], g.yBase, g.barWidth, g.scale, same);
}

std::string Triple(int a, int b, int c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d·%d·%d", a, b, c);
  return buf;
}

std::string Numbered(const char* prefix, int n) {
  return prefix + std::to_string(n);
}

// The four edges' bars; a lamp without signal gets a short stub in the bad colour.
void PaintEdges(QImage& image, const SignalScan& scan, const ScanGeometry& g, int mx, int my) {
  const int w = image.width();
  const int h = image.height();
  const int lw = g.cellWidth;
  const int lh = g.cellHeight;
  RectFiller f(image);
  const auto height = [&](int value) {
    return static_cast<int>(static_cast<float>(value) * g.scale);
  };
  for (std::size_t i = 0; i < scan.bottom.size(); ++i) {
    const int x = mx + static_cast<int>(i) * lw;
    const int bh = height(scan.bottom[i]);
    if (bh == 0) {
      f.Fill(x, h - my + 1, lw, 5, kBad);
    } else {
      f.Fill(x, h - my + 1, lw, bh, kGood);
    }
  }
  for (std::size_t i = 0; i < scan.top.size(); ++i) {
    const int x = mx + static_cast<int>(i) * lw;
    const int bh = height(scan.top[i]);
    if (bh == 0) {
      f.Fill(x, my - 6, lw, 5, kBad);
    } else {
      f.Fill(x, my - bh - 1, lw, bh, kGood);
    }
  }
  for (std::size_t i = 0; i < scan.left.size(); ++i) {
    const int y = h - (static_cast<int>(i) + 1) * lh - my;
    const int bw = height(scan.left[i]);
    if (bw == 0) {
      f.Fill(mx - 6, y, 5, lh, kBad);
    } else {
      f.Fill(mx - bw - 1, y, bw, lh, kGood);
    }
  }
  for (std::size_t i = 0; i < scan.right.size(); ++i) {
    const int y = h - (static_cast<int>(i) + 1) * lh - my;
    const int bw = height(scan.right[i]);
    if (bw == 0) {
      f.Fill(w - mx + 1, y, 5, lh, kBad);
    } else {
      f.Fill(w - mx + 1, y, bw, lh, kGood);
    }
  }
}

}  // namespace

void PaintBarChart(QImage& image, const SignalScan& scan) {
  const ScanGeometry g = scan.Geometry();
  const auto info = DiagnosticsDeviceInfo();
  const ScanSelection sel = ProcessScanSelection().Get();
  const int w = image.width();
  const int h = image.height();
  const bool inspecting = InspectMode() != 0;

  image.fill(kBackground);
  QPainter p(&image);
  p.setBackground(kBackground);
  p.setBackgroundMode(Qt::OpaqueMode);

  UseLinePen(p, kInk, 2, Qt::SolidLine);
  p.drawLine(0, g.xBase, w, g.xBase);
  p.drawLine(0, g.yBase, w, g.yBase);

  p.setFont(Face(kAxisTextHeight, 400));
  UseColour(p, kInk);
  const QString axisLabel = QStringLiteral("X--->");
  Text(p, 5, g.xBase + 1, axisLabel);
  Text(p, 5, g.yBase + 1, QStringLiteral("Y--->"));
  const int most = std::max(info->xLampCount, info->yLampCount);
  if (most >= 10 && g.barWidth > 0) {
    // With narrow bars the numbers would run together and over the axis label: a number that
    // would come within a few pixels of the last one drawn, or of the label, is left out.
    constexpr int kGap = 6;
    int free = 5 + TextWidth(p, axisLabel) + kGap;
    for (int n = 10; n <= most; n += 20) {
      const QString number = QString::number(n);
      const int x = g.barWidth * (n - 1);
      const int end = x + TextWidth(p, number);
      if (x < free || end > w) continue;
      Text(p, x, g.xBase + 1, number);
      Text(p, x, g.yBase + 1, number);
      free = end + kGap;
    }
  }

  p.end();
  RectFiller filler(image);
  if (sel.showValue != 0) {
    const int threshold =
        sel.mode == kModeMiddle ? info->barThresholdMiddle : info->barThresholdOther;
    const int hoverLamp = scan.hoverLamp;
    const int hoverAxis = scan.hoverAxis;
    for (int axis = 0; axis < 2; ++axis) {
      Bars(filler, scan.values[axis], axis == kAxisX ? g.xBase : g.yBase, g.barWidth, g.scale,
           [&](std::size_t i, int value) {
             if (inspecting && hoverAxis == axis && hoverLamp == static_cast<int>(i) + 1) {
               return kInk;
             }
             return value >= 2 * threshold ? kGood : kBad;
           });
    }
  }
  if (sel.showStandard != 0) PlainBars(filler, scan.standard, g, kStandard);
  if (sel.showPower != 0) PlainBars(filler, scan.power, g, kPower);
  if (sel.showFluctuation != 0) PlainBars(filler, scan.fluctuation, g, kFluctuation);

  p.begin(&image);
  p.setBackground(kBackground);
  p.setBackgroundMode(Qt::OpaqueMode);

  UseLinePen(p, kInk, 1, Qt::DotLine);
  for (int line : g.refLine) p.drawLine(1, line, w, line);
  UseColour(p, kInk);
  for (std::size_t k = 0; k < 3; ++k) {
    Text(p, w - 30, g.refLine[k] - 16, g.refLabel[k]);
    Text(p, w - 30, g.refLine[k + 3] - 16, g.refLabel[k]);
  }

  p.setFont(Face(info->xLampCount + info->yLampCount <= 300 ? 23 : 20, 400));
  // The summary line's glyphs reach from its cell's top down past the next line's top; the
  // texts above and below it keep clear of them.
  const QString infoLabel = Utf8(g.infoLabel);
  const QRectF infoInk = InkAt(p, 30, infoLabel);
  UseColour(p, kBad);
  if (inspecting) {
    const QString label = Utf8(scan.PairLabel());
    if (!label.isEmpty()) {
      int y = scan.hoverAxis == kAxisX ? 50 : g.xBase + 40;
      if (scan.hoverAxis == kAxisX && !infoLabel.isEmpty()) {
        y = std::max(
            y, static_cast<int>(std::ceil(y + infoInk.bottom() + 1 - InkAt(p, y, label).top())));
      }
      Text(p, 5, y, label);
    }
  }
  UseColour(p, kStandard);
  Text(p, w - 90, 10, Triple(info->xEdgeParamA, info->XMang, info->xEdgeParamC));
  Text(p, w - 90, g.xBase + 15, Triple(info->yEdgeParamA, info->YMang, info->yEdgeParamC));
  Text(p, 5, 30, infoLabel);

  // A stopped chart shows no verdict, nor does a started one before its cycle has cleared the
  // last one.
  if (sel.verdictEnabled != 0 && scan.running != 0 && scan.clearVerdictRequest == 0) {
    scan.WeakLampCheck();
    const SignalVerdict v = ProcessSignalVerdict().Get();
    const QString line = Tr(BarChartVerdictLine(v, *info));
    if (!line.isEmpty()) {
      // Between the top edge and the summary line: the line is set smaller when its glyphs
      // would reach either.
      const qreal bottom = infoLabel.isEmpty() ? h : infoInk.top() - 1;
      QFont font = Face(38, 1200);
      QRectF ink = QFontMetricsF(font).tightBoundingRect(line);
      while (font.pixelSize() > 12 && ink.height() > bottom) {
        font.setPixelSize(font.pixelSize() - 1);
        ink = QFontMetricsF(font).tightBoundingRect(line);
      }
      p.setFont(font);
      UseColour(p, v.code == kVerdictPass ? kPass : kBad);
      const qreal baseline =
          std::min(std::max<qreal>(Baseline(font.pixelSize()), -ink.top()), bottom - ink.bottom());
      // Its ground covers the bars behind the glyphs only, so it leaves the summary line whole.
      p.fillRect(QRectF(5, baseline + ink.top(), QFontMetricsF(font).horizontalAdvance(line),
                        ink.height()),
                 kBackground);
      p.setBackgroundMode(Qt::TransparentMode);
      DrawTextAt(p, QPointF(5, baseline), line);
      p.setBackgroundMode(Qt::OpaqueMode);
    }
    if (v.code > 0) {
      const LargeMark& mark = FailMark();
      const QPoint at((w - mark.width) / 2 - mark.margin, (h - mark.height) / 2 - 20 - mark.margin);
      p.drawImage(at, mark.image);
      NoteDrawnText(p, Tr(kFailMark), mark.ink.translated(at), /*stamp=*/true);
    }
  }
}

namespace {

QString ExitHint() {
  return Tr(OSTREL_TR("ostrel", "Double-click or press Esc to exit"));
}

constexpr const char* kTips[] = {OSTREL_TR("ostrel", "[tips]"),
                                 OSTREL_TR("ostrel", "1.click InitPower to refresh"),
                                 OSTREL_TR("ostrel", "2.draws a circle around (diameter 10mm)"),
                                 OSTREL_TR("ostrel", "3.shows [PASS] detects through"),
                                 OSTREL_TR("ostrel", "4.display [NG] detection does not pass"),
                                 OSTREL_TR("ostrel", "5.the lower left corner is USB")};
constexpr int kFaces[] = {535, 616, 515, 517, 516};  // in the order of DeviceCheckButtons

std::array<std::pair<const char*, std::string>, 7> InformationRows(const DeviceInfo& info) {
  return {{{OSTREL_TR("ostrel", "Model"), info.modelText},
           {OSTREL_TR("ostrel", "Version"), info.versionText + " | " + info.versionSuffixText},
           {OSTREL_TR("ostrel", "CheckSum"),
            info.checksumText + info.checksumSuffixText + " | " + info.extraNumberText},
           {OSTREL_TR("ostrel", "MAX Point"), info.maxPointsText},
           {OSTREL_TR("ostrel", "Board Pin"), BoardLayoutText(info)},
           {OSTREL_TR("ostrel", "Bulid Time"), info.buildTimeText},
           {OSTREL_TR("ostrel", "VID&PID"), info.vidPidText}}};
}

int Advance(const QFont& font, const QString& text) {
  return QFontMetrics(font).horizontalAdvance(text);
}

// A face set to the layout's size.
QFont Scaled(const DeviceCheckLayout& l, int height, int weight, int charWidth = 0) {
  return Face(l.Size(height), weight, charWidth > 0 ? l.Size(charWidth) : 0);
}

}  // namespace

DeviceCheckLayout DeviceCheckLayoutFor(const SignalScan& scan, QSize screen) {
  const auto info = DiagnosticsDeviceInfo();
  DeviceCheckTexts t;
  const QFont rows = Face(19, 400);
  for (const auto& row : InformationRows(*info)) {
    t.valueWidth = std::max(t.valueWidth, Advance(rows, Utf8(row.second)));
  }
  const QFont tips = Face(19, 700);
  for (const char* tip : kTips) t.tipsWidth = std::max(t.tipsWidth, Advance(tips, Tr(tip)));
  const QFont mark = Face(96, 1200, 54);
  t.markWidth = std::max(Advance(mark, Tr(kPassText)) + 50, Advance(mark, Tr(kFailMark)));
  t.labelHeight = Face(20, 800, 15).pixelSize();
  t.hintHeight = Face(19, 700).pixelSize();
  return LayOutDeviceCheck(screen.width(), screen.height(), DeviceCheckMargins(scan.Geometry()), t);
}

namespace {

// What every frame of one session shows alike: the frame, its labels, the tips, the device
// information, the exit hint and the buttons' faces. It is drawn once and copied into each
// frame, which then only adds the bars and the verdict; the texts it drew are handed to a
// text watch again with every copy.
struct CheckBackdrop {
  std::string key;
  QImage image;
  DeviceCheckLayout layout;
  std::vector<PaintedText> texts;
};

// Everything the backdrop depends on.
std::string BackdropKey(QSize image, QSize screen, const ScanGeometry& g, const CheckMargins& m,
                        const DeviceInfo& info, bool startedFace) {
  std::string key;
  for (int v : {image.width(), image.height(), screen.width(), screen.height(), m.x, m.y,
                g.cellWidth, g.cellHeight, startedFace ? 1 : 0}) {
    key += std::to_string(v) + ',';
  }
  for (const auto& row : InformationRows(info)) key += row.second + '\n';
  for (int n : info.xBoards) key += std::to_string(n) + '+';
  key += '/';
  for (int n : info.yBoards) key += std::to_string(n) + '+';
  return key;
}

void PaintBackdrop(QImage& image, const ScanGeometry& g, const DeviceInfo& info, QSize screen,
                   const DeviceCheckLayout& l, bool startedFace) {
  const int s = screen.width();
  const int t = screen.height();
  const int w = image.width();
  const int h = image.height();
  const CheckMargins margins = DeviceCheckMargins(g);
  const int mx = margins.x;
  const int my = margins.y;
  const int lw = g.cellWidth;
  const int lh = g.cellHeight;
  const QString& exitText = ExitHint();

  image.fill(kBackground);
  QPainter p(&image);
  p.setBackground(kBackground);
  p.setBackgroundMode(Qt::OpaqueMode);
  UseColour(p, kInk);

  if (w < kDeviceCheckMinWidth) {
    p.setFont(Face(19, 700));
    UseColour(p, kBad);
    const QString low = Tr(OSTREL_TR("ostrel", "Screen resolution is too low to start testing"));
    // Set as wide as the screen allows: at its full size it is wider than a small screen.
    p.setFont(FitToWidth(Face(64, 1200, 36), low, s - 20));
    const int lowY = t / 2 - TextHeight(p) / 2;
    Text(p, s / 2 - TextWidth(p, low) / 2, lowY, low);
    // Below the message, where the frame's bottom labels would be.
    p.setFont(Face(19, 700));
    Text(p, s / 2 - TextWidth(p, exitText) / 2, std::max(l.hintY, lowY + 2 * 64), exitText);
    return;
  }

  UseLinePen(p, kInk, 2, Qt::SolidLine);
  p.drawRect(QRect(QPoint(mx, my), QPoint(w - mx, h - my)));

  // Board labels along X, ticks between the boards. A label keeps to its board's span and out
  // of the corners, where the Y labels run; it is set smaller where a board is too narrow.
  const QFont labelFace = Face(20, 800, 15);
  p.setFont(labelFace);
  const int th = TextHeight(p);
  const auto label = [&](const std::string& text, int from, int to, int y) {
    const QString shown = Utf8(text);
    p.setFont(FitToWidth(labelFace, shown, std::max(1, to - from)));
    Text(p, from + (to - from - TextWidth(p, shown)) / 2, y, shown);
    p.setFont(labelFace);
  };
  int lampsSoFar = 0;
  for (std::size_t b = 0; b < info.xBoards.size(); ++b) {
    const int n = info.xBoards[b];
    const int from = std::max(mx + lampsSoFar * lw, mx + th + 2);
    const int to = std::min(mx + (lampsSoFar + n) * lw, w - mx - th - 2);
    UseColour(p, kInk);
    label(Numbered(b == 0 ? "X" : "R", n), from, to, my + 2);
    label(Numbered(b == 0 ? "F" : "S", n), from, to, h - th - my - 2);
    lampsSoFar += n;
    if (b + 1 < info.xBoards.size()) {
      const int x = mx + lampsSoFar * lw - 1;
      p.fillRect(x, my + 2, 2, th, kStandard);
      p.fillRect(x, h - th - my - 2, 2, th, kStandard);
    }
  }

  // Board labels along Y, turned to read downwards, from the bottom up, between the X labels.
  int below = 0;
  for (std::size_t b = 0; b < info.yBoards.size(); ++b) {
    const int n = info.yBoards[b];
    const std::string leftText = Numbered("R", n);
    const std::string rightText = Numbered("S", n);
    const int top = std::max(h - my - below - lh * n, my + th + 2);
    const int bottom = std::min(h - my - below, h - my - th - 2);
    UseColour(p, kInk);
    for (const auto& [x, text] : {std::pair{th + mx + 2, leftText}, {w - mx - 2, rightText}}) {
      const QString shown = Utf8(text);
      p.setFont(FitToWidth(labelFace, shown, std::max(1, bottom - top)));
      const int tw = TextWidth(p, shown);
      p.save();
      p.translate(x, top + (bottom - top - tw) / 2);
      p.rotate(90);
      Text(p, 0, 0, shown);
      p.restore();
      p.setFont(labelFace);
    }
    below += lh * n;
    if (b + 1 < info.yBoards.size()) {
      p.fillRect(mx + 2, h - below - my + 1, th - 2, 2, kStandard);
      p.fillRect(w - th - mx, h - below - my + 1, th - 2, 2, kStandard);
    }
  }

  UseLinePen(p, kStandard, 1, Qt::DotLine);
  p.drawRect(QRect(QPoint(mx + th, my + th), QPoint(w - mx - th, h - my - th)));

  // Above the bottom row of board labels, clear of everything above it.
  p.setFont(Scaled(l, 19, 700));
  UseColour(p, kInk);
  Text(p, s / 2 - TextWidth(p, exitText) / 2, l.hintY, exitText);

  // Tips.
  const int rightEnd = std::max(l.At(l.right, 100), s - mx - l.Size(50));
  UseLinePen(p, kStandard, 1, Qt::DotLine);
  p.drawLine(l.At(l.right, 50), l.At(my, 111), rightEnd, l.At(my, 111));
  UseColour(p, kInk);
  for (int k = 0; k < 6; ++k) {
    Text(p, l.At(l.right, 70), l.At(my, 120 + 25 * k), Tr(kTips[k]));
  }
  UseLinePen(p, kStandard, 1, Qt::DotLine);
  p.drawLine(l.At(l.right, 50), l.At(my, 280), rightEnd, l.At(my, 280));

  // Device information.
  const int leftEnd = l.At(l.right, -90);
  p.drawLine(l.At(mx, 90), l.At(my, 111), leftEnd, l.At(my, 111));
  UseColour(p, kInk);
  Text(p, l.At(mx, 150), l.At(my, 120), Tr(OSTREL_TR("ostrel", "Device Information")));
  UseColour(p, kPass);
  Text(p, mx - 50, h - my + 20, QStringLiteral("USB"));
  p.setFont(Scaled(l, 19, 400));
  const auto rows = InformationRows(info);
  UseColour(p, kInk);
  for (int k = 0; k < 7; ++k) {
    Text(p, l.At(mx, 150), l.At(my, 150 + 30 * k), Tr(rows[k].first));
    Text(p, l.At(mx, 295), l.At(my, 150 + 30 * k), rows[k].second);
  }
  UseLinePen(p, kStandard, 1, Qt::DotLine);
  for (int k = 0; k < 8; ++k) {
    const int y = l.At(my, 141 + 30 * k);
    p.drawLine(l.At(mx, 90), y, leftEnd, y);
  }

  // Faces of the buttons that lie over them. The idle picture is of a check not started:
  // "开始" is drawn as it can be pressed. "停止" has a face beside "初始化", without which it
  // could not be seen.
  p.setRenderHint(QPainter::SmoothPixmapTransform, l.scale < 1.0);
  const auto buttons = DeviceCheckButtons(l);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const ButtonBox& b = buttons[i];
    const QImage& strip = Picture(kFaces[i]);
    const QSize size = StripSliceSize(kFaces[i]);
    if (strip.isNull() || size.isEmpty()) continue;
    const int slice = b.control == kCheckStart && startedFace ? 3 : 0;
    p.drawImage(QRect(b.x, b.y, b.width, b.height), strip,
                QRect(QPoint(slice * size.width(), 0), size));
  }
}

}  // namespace

void PaintDeviceCheck(QImage& image, const SignalScan& scan, QSize screen, CheckPicture picture) {
  const ScanGeometry g = scan.Geometry();
  const auto info = DiagnosticsDeviceInfo();
  const bool live = picture == CheckPicture::kLive;
  const CheckMargins margins = DeviceCheckMargins(g);
  const int mx = margins.x;
  const int my = margins.y;
  const bool startedFace = live && scan.started != 0;

  thread_local CheckBackdrop backdrop;
  const std::string key = BackdropKey(image.size(), screen, g, margins, *info, startedFace);
  if (key != backdrop.key) {
    backdrop.layout = DeviceCheckLayoutFor(scan, screen);
    QImage drawn(image.size(), QImage::Format_RGB32);
    TextWatch watch;
    PaintBackdrop(drawn, g, *info, screen, backdrop.layout, startedFace);
    backdrop.texts = watch.Texts();
    backdrop.image = std::move(drawn);
    backdrop.key = key;
  }
  image = backdrop.image;
  if (TextWatch* watch = TextWatch::Current()) {
    for (const PaintedText& t : backdrop.texts) watch->Note(t);
  }
  if (!live || image.width() < kDeviceCheckMinWidth) return;

  const DeviceCheckLayout& l = backdrop.layout;
  QPainter p(&image);
  p.setBackground(kBackground);
  p.setBackgroundMode(Qt::OpaqueMode);
  // The detail is set smaller where it would run past the frame's labels.
  const int detailRoom = image.width() - mx - l.Size(20) - l.At(l.right, 130);
  if (scan.checkFailed != 0) {
    const QString text = Tr(kCheckNoAnswerText);
    p.setFont(FitToWidth(Scaled(l, 32, 1200, 18), text, detailRoom));
    UseColour(p, kBad);
    Text(p, l.At(l.right, 130), l.At(my, 400), text);
  } else if (ProcessScanSelection().verdictEnabled != 0) {
    const SignalVerdict v = ProcessSignalVerdict().Get();
    p.setFont(Scaled(l, 96, 1200, 54));
    if (v.code == kVerdictPass) {
      UseColour(p, kPass);
      Text(p, l.At(l.right, 180), l.At(my, 290), Tr(kPassText));
    } else if (v.code != kVerdictNone) {
      UseColour(p, kBad);
      Text(p, l.At(l.right, 130), l.At(my, 290), Tr(kFailMark));
    }
    UseColour(p, kBad);
    const QString detail = Tr(DeviceCheckVerdictDetail(v, *info));
    if (!detail.isEmpty()) {
      p.setFont(FitToWidth(Scaled(l, 32, 1200, 18), detail, detailRoom));
      Text(p, l.At(l.right, 130), l.At(my, 400), detail);
    }
  }

  // Edge bars; a lamp without signal gets a short stub in the bad colour.
  p.end();
  PaintEdges(image, scan, g, mx, my);
}

}  // namespace ostrel::ui
