// CColumnZoomDlg: the bar chart over the whole screen, with a scan of its own while it is open.
#pragma once

#include <QDialog>

#include "ui/diagnostics/CTestViewBaseDlg.h"

namespace ostrel::ui {

class ZoomChart;

class CColumnZoomDlg : public QDialog {
  Q_OBJECT

 public:
  CColumnZoomDlg(CTouchDevice& device, int showAll, QWidget* parent);
  ~CColumnZoomDlg() override;

  CTestViewBaseDlg& Chart();

  void reject() override;  // Escape: stop the worker, then close

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ZoomChart* chart_;
};

}  // namespace ostrel::ui
