/*
 * A page paints by rendering its whole area through PaintPage into a fresh image filled with the
 * page background, then drawing that image onto the widget in one go. Mouse presses are accepted,
 * so they never reach the parent.
 */
#include "ui/shell/CPageDlg.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/shell/drawing.h"

namespace ostrel::ui {

CPageDlg::CPageDlg(const QString& name, QSize size, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setFixedSize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage CPageDlg::RenderPage() {
  QImage image = PageImage(size());
  QPainter painter(&image);
  PaintPage(painter);
  return image;
}

// The base draws nothing, which leaves the plain background.
void CPageDlg::PaintPage(QPainter&) {}

void CPageDlg::paintEvent(QPaintEvent*) {
  const QImage image = RenderPage();
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void CPageDlg::mousePressEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace ostrel::ui
