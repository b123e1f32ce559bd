/*
 * A frameless dialog as large as the primary screen, holding one ZoomChart that draws the bar
 * chart at that size. The constructor copies showAll, lays out and starts the scan before the
 * chart's worker begins. A double-click on the chart, Escape or reject() stops the worker and then
 * closes the dialog; Enter is swallowed.
 */
#include "ui/diagnostics/CColumnZoomDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/diagnostics/signal_painter.h"
#include "ui/shell/dialog_keys.h"

namespace ostrel::ui {

// The chart inside the dialog; a left double-click ends the dialog.
class ZoomChart : public CTestViewBaseDlg {
 public:
  ZoomChart(CTouchDevice& device, CColumnZoomDlg* dialog)
      : CTestViewBaseDlg(device, QStringLiteral("page-103"), dialog), dialog_(dialog) {}
  ~ZoomChart() override { StopWorker(); }
  // Kept apart from the constructor so the dialog can set up the scan before the worker runs.
  void Begin() { StartWorker(); }

 protected:
  void Cycle() override {
    QImage image(size(), QImage::Format_RGB32);
    PaintBarChart(image, Scan());
    Show(std::move(image));
    Scan().ScanTick();
  }
  void OnLeftDoubleClick(QPoint) override {
    // The worker stops before the dialog returns, so no frame is drawn into a closing dialog.
    StopWorker();
    dialog_->accept();
  }

 private:
  CColumnZoomDlg* dialog_;
};

CColumnZoomDlg::CColumnZoomDlg(CTouchDevice& device, int showAll, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("zoom"));
  // Without a window manager a full-screen request may be ignored: take the screen's size.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  setGeometry(screen);
  chart_ = new ZoomChart(device, this);
  chart_->setGeometry(0, 0, screen.width(), screen.height());
  SignalScan& scan = chart_->Scan();
  scan.showAll = showAll;
  // Laid out for the full screen size, the same size the chart widget was given.
  scan.SetupBarChart(screen.width(), screen.height());
  scan.StartScan();
  chart_->Begin();
}

CColumnZoomDlg::~CColumnZoomDlg() {
  // Stops the worker here, before QDialog's destructor deletes the chart child.
  chart_->StopWorker();
}

CTestViewBaseDlg& CColumnZoomDlg::Chart() {
  return *chart_;
}

void CColumnZoomDlg::reject() {
  // Escape and EndZoom both come through here, so the worker stops on every close that is not a
  // double-click.
  chart_->StopWorker();
  QDialog::reject();
}

void CColumnZoomDlg::keyPressEvent(QKeyEvent* event) {
  // Enter does nothing; Escape goes to reject().
  if (IsEnterKey(event)) {
    // Accepting Enter here keeps QDialog from treating it as accept.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ostrel::ui
