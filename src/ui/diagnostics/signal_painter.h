// Drawing of the signal views from a SignalScan's state into an off-screen image. Runs on
// the view's worker thread: QImage and QPainter only, never a pixmap or a widget.
#pragma once

#include <QImage>
#include <QSize>

namespace ostrel {
class SignalScan;
}

namespace ostrel::ui {

// The bar chart over the whole image (the image's size is the view's size).
void PaintBarChart(QImage& image, const ostrel::SignalScan& scan);

// The device check for a screen of `screen` size; `image` is the drawing area.
void PaintDeviceCheck(QImage& image, const ostrel::SignalScan& scan, QSize screen);

}  // namespace ostrel::ui
