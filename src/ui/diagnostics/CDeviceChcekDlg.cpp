#include "ui/diagnostics/CDeviceChcekDlg.h"

#include <QPainter>

#include "ui/shell/drawing.h"

namespace ostrel::ui {

CDeviceChcekDlg::CDeviceChcekDlg(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("page-123"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  hide();
}

// Nothing runs yet, so there is nothing to stop.
void CDeviceChcekDlg::OnStop() {}
void CDeviceChcekDlg::StopWorker() {}

void CDeviceChcekDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kPageBackground);
}

}  // namespace ostrel::ui
