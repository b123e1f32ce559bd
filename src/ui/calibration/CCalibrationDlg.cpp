#include "ui/calibration/CCalibrationDlg.h"

#include "ui/shell/unfinished.h"

namespace ostrel::ui {

CCalibrationDlg::CCalibrationDlg(QWidget* parent)
    : CPageDlg(QStringLiteral("page-111"), QSize(826, 584), parent) {}

void CCalibrationDlg::LoadFromFrame() {
  NotBuiltYet("the calibration page");
}

}  // namespace ostrel::ui
