#include "ui/diagnostics/CColumnNormalDlg.h"

#include <QDialog>
#include <QThread>

#include "ui/diagnostics/CColumnZoomDlg.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/page_geometry.h"

namespace ostrel::ui {

CColumnNormalDlg::CColumnNormalDlg(CTouchDevice& device, QWidget* parent)
    : CTestViewBaseDlg(device, QStringLiteral("page-104"), parent) {
  setFixedSize(kBarChartViewRect.size());
  Scan().SetupBarChart(width(), height());
  StartWorker();
}

CColumnNormalDlg::~CColumnNormalDlg() {
  StopWorker();
}

void CColumnNormalDlg::Cycle() {
  QImage image(size(), QImage::Format_RGB32);
  PaintBarChart(image, Scan());
  Show(std::move(image));
  Scan().ScanTick();
}

void CColumnNormalDlg::OnLeftDoubleClick(QPoint where) {
  SignalScan& scan = Scan();
  // Over the X edge triple: refresh the device information only.
  if (where.x() > 764 && where.y() > 10 && where.y() < 40) {
    scan.ApplyShowAll();
    return;
  }
  if (scan.running.load() == 0) return;
  scan.running = 0;
  scan.ledOnRequest = 1;
  scan.started = 0;
  ProcessSignalVerdict().SetCode(kVerdictNone);
  QThread::msleep(100);
  {
    CColumnZoomDlg zoom(Device(), scan.showAll.load(), this);
    if (runZoom) {
      runZoom(zoom);
    } else {
      zoom.exec();
    }
  }
  if (scan.ApplyShowAll() == 0) {
    scan.StartScan();
    scan.started = 1;
  }
}

}  // namespace ostrel::ui
