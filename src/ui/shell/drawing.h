// The drawing conventions every page shares: colours, the "宋体" face at pixel heights, and
// the off-screen image a page paints into before it is shown in one copy.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>

namespace ostrel::ui {

inline const QColor kPageBackground{241, 248, 252};
inline const QColor kBandColour{25, 134, 199};  // title bands, borders, the main window
inline const QColor kSeparatorColour{216, 224, 230};
inline const QColor kWarningColour{240, 64, 30};
inline const QColor kAboutOuterColour{33, 33, 33};

inline constexpr const char* kSongFace = "宋体";
inline constexpr const char* kSongSubstitute = "Noto Serif CJK SC";

// Maps "宋体" and its Latin names to the installed CJK serif face. Call before the first window
// or worker paints text.
void InstallFontSubstitutions();

// "宋体" at a pixel height (the heights of the pages are pixel heights here).
QFont SongFont(int pixelHeight, bool bold = false);

// The default GUI face at a pixel height, for the main window's version text.
QFont GuiFont(int pixelHeight, bool bold = false);

// An off-screen image for a page of this size, already filled with `fill`.
QImage PageImage(QSize size, const QColor& fill = kPageBackground);

}  // namespace ostrel::ui
