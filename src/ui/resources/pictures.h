// The tool's numbered pictures (button strips, banner, status marks, illustrations, icon),
// drawn by code from kPictureTable on first use and kept for the life of the process.
// A QGuiApplication must exist before the first picture is drawn.
#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace ostrel::ui {

// The picture with this number, drawn on first use in the tool's language and cached for the
// life of the process (one copy per language).
// Thread-safe (workers may ask too). A null QImage for a number that is not in the table.
const QImage& Picture(int number);

// Its size in pixels; an empty QSize for an unknown number.
QSize PictureSize(int number);

// Slice width and height of a button strip (four slices side by side); empty for a number
// that is not a strip.
QSize StripSliceSize(int number);

// The caption the table gives picture `number`, in the tool's language; empty for an unknown
// number.
QString PictureCaption(int number);

// A button strip drawn like picture `number` but with its own caption (a marked source text,
// drawn in the tool's language), for a button that borrows another button's strip. Not cached;
// UI thread. A null QImage for a non-strip.
QImage StripWithCaption(int number, const char* caption);

// The application icon, picture 129, at 16, 32 and 48 px. UI thread only (it makes pixmaps).
QIcon ApplicationIcon();

}  // namespace ostrel::ui
