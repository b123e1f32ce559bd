// CPageDlg: what every page has in common. A page is a child of the main window of a fixed
// size; it paints its whole area into an off-screen image and shows it in one copy. Mouse
// presses stay on the page, so only the main window's own band drags the window.
#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

namespace ostrel::ui {

class CPageDlg : public QWidget {
  Q_OBJECT

 public:
  CPageDlg(const QString& name, QSize size, QWidget* parent);

  // The image of the last paint, for checks of what the page draws.
  QImage RenderPage();

 protected:
  // Draws onto the page's image, which is already filled with the page background.
  virtual void PaintPage(QPainter& painter);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace ostrel::ui
