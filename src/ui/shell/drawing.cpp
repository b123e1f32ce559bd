/*
 * Makes the shared fonts and page images: the Song face and its Latin names are substituted by
 * kSongSubstitute, fonts take pixel heights, and each page image is RGB32, prefilled.
 */
#include "ui/shell/drawing.h"

#include <QApplication>
#include <QFontDatabase>

namespace ostrel::ui {

void InstallFontSubstitutions() {
  // Every name in the list maps to the same substitute, so asking for any of them yields that
  // face.
  for (const char* face : {kSongFace, "SimSun", "NSimSun", "Songti SC"}) {
    QFont::insertSubstitution(QString::fromUtf8(face), QString::fromUtf8(kSongSubstitute));
  }
}

QFont SongFont(int pixelHeight, bool bold) {
  QFont font(QString::fromUtf8(kSongFace));
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QFont GuiFont(int pixelHeight, bool bold) {
  // Keeps the desktop's own family; only size and weight are replaced.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QImage PageImage(QSize size, const QColor& fill) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(fill);
  return image;
}

}  // namespace ostrel::ui
