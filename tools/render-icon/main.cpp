// Writes the application icon (picture 129) as a PNG, for the desktop entry. Run once when the
// picture changes and commit the result:
//   build/debug/ostrel-render-icon data/ostrel-test.png
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "ui/resources/pictures.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: ostrel-render-icon OUT.png\n", stderr);
    return 2;
  }
  const QImage& icon = ostrel::ui::Picture(129);
  if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "ostrel-render-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
