// CTrimCalDlg: the trim page inside the calibration page ("微调"). Eight arrows move one edge
// of the frame's two-point calibration by the chosen step, the radios choose the step, and
// "保存到设备" stores the values; the logic is CalTrim.
#pragma once

#include "calibration/cal_trim.h"
#include "ui/shell/CPageDlg.h"

class QButtonGroup;
class QLabel;

namespace ostrel::ui {

class CTrimCalDlg : public CPageDlg {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kStore = 1054,
    kStep1 = 2022,
    kStep3 = 2023,
    kStep5 = 2024,
    kStep10 = 2025,
    kValues = 2062,
  };

  // Shows and changes `trim`, which outlives the page. Nothing is read before the calibration
  // page shows it.
  CTrimCalDlg(CalTrim& trim, QWidget* parent);

  // Shows the values of the last adjustment (the calibration page refreshes the trim itself).
  void ShowValues();
  // The arrow buttons are numbered as TrimArrow.
  QWidget* Control(int id) const;

 protected:
  void PaintPage(QPainter& painter) override;

 private:
  CalTrim& trim_;
  QButtonGroup* steps_ = nullptr;
  QLabel* values_ = nullptr;
};

}  // namespace ostrel::ui
