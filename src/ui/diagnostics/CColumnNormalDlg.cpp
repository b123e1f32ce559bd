#include "ui/diagnostics/CColumnNormalDlg.h"

#include "ui/shell/page_geometry.h"

namespace ostrel::ui {

CColumnNormalDlg::CColumnNormalDlg(QWidget* parent)
    : CPageDlg(QStringLiteral("page-104"), kBarChartViewRect.size(), parent) {}

// No worker is started yet, so nobody is there to acknowledge.
void CColumnNormalDlg::StopWorker() {
  stop_ = true;
}

}  // namespace ostrel::ui
