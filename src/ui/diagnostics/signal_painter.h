// Drawing of the signal views from a SignalScan's state into an off-screen image. Runs on
// the view's worker thread: QImage and QPainter only, never a pixmap or a widget.
#pragma once

#include <QImage>
#include <QSize>

#include "diagnostics/device_check_layout.h"
#include "platform/ui_text.h"

namespace ostrel {
class SignalScan;
}

namespace ostrel::ui {

// The bar chart over the whole image (the image's size is the view's size).
void PaintBarChart(QImage& image, const ostrel::SignalScan& scan);

// What the device check shows: a running session, or the idle picture of a check that has not
// been started (its frame, labels, tips, information and buttons; no bars, no verdict).
enum class CheckPicture { kLive, kIdle };

// The failure line of a session whose cycles cannot read the frame.
inline constexpr const char* kCheckNoAnswerText = OSTREL_TR("ostrel", "No answer from the frame");

// Where the device check's contents go on a screen of `screen` size, measured with the faces it
// is drawn in; the buttons lie over their faces there.
DeviceCheckLayout DeviceCheckLayoutFor(const ostrel::SignalScan& scan, QSize screen);

// The device check for a screen of `screen` size; `image` is the drawing area. The idle
// picture reads no arrays of the scan, so the UI thread may draw it while the worker runs.
void PaintDeviceCheck(QImage& image, const ostrel::SignalScan& scan, QSize screen,
                      CheckPicture picture = CheckPicture::kLive);

}  // namespace ostrel::ui
