/*
 * Draws the signal page's bar chart into an image on each worker cycle and opens a full-screen
 * CColumnZoomDlg on a zoom double-click. While the zoom is open this chart's scan is paused; zoom_
 * lets EndZoom close the dialog, and zoomEnded_ keeps the scan from resuming after such a close.
 */
#include "ui/diagnostics/CColumnNormalDlg.h"

#include <QDialog>
#include <QThread>

#include "diagnostics/bar_chart_zoom.h"
#include "ui/diagnostics/CColumnZoomDlg.h"
#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/page_geometry.h"

namespace ostrel::ui {

CColumnNormalDlg::CColumnNormalDlg(CTouchDevice& device, QWidget* parent)
    : CTestViewBaseDlg(device, QStringLiteral("page-104"), parent) {
  setFixedSize(kBarChartViewRect.size());
  // The chart is laid out for the size just fixed, and only then does the worker start calling
  // Cycle.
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
  // The scan moves on after each frame has been handed over.
  Scan().ScanTick();
}

void CColumnNormalDlg::OnLeftDoubleClick(QPoint where) {
  if (OnChartDoubleClick(Scan(), where.x(), where.y()) != ChartDoubleClick::kZoom) return;
  // This chart's scan is paused and given 100 ms before the full-screen chart starts a scan of its
  // own.
  PauseForZoom(Scan());
  QThread::msleep(100);
  zoomEnded_ = false;
  {
    CColumnZoomDlg zoom(Device(), Scan().showAll.load(), this);
    zoom_ = &zoom;
    if (runZoom) {
      runZoom(zoom);
    } else {
      zoom.exec();
    }
    // Cleared before the dialog is destroyed at the end of the scope, so EndZoom never reaches a
    // dead dialog.
    zoom_ = nullptr;
  }
  // After EndZoom the test was stopped, so the scan is not taken up again.
  if (!zoomEnded_) ResumeAfterZoom(Scan());
}

void CColumnNormalDlg::EndZoom() {
  if (zoom_.isNull()) return;
  zoomEnded_ = true;
  zoom_->reject();
}

}  // namespace ostrel::ui
