// CCalibrationDlg: the calibration sub-page of the advanced-functions page. Its content comes
// with the calibration work; until then it is an empty page that says so when loaded.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CCalibrationDlg : public CPageDlg {
  Q_OBJECT

 public:
  explicit CCalibrationDlg(QWidget* parent);

  // Reads the frame's calibration state before the page is shown.
  void LoadFromFrame();
};

}  // namespace ostrel::ui
