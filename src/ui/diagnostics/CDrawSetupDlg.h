// CDrawSetupDlg: the drawing test's pen set-up box: width, grid and colour of the pen, on a
// copy of the test's record. Caption-less, dragged by its title band; Enter and Escape do
// nothing, only its own buttons close it.
#pragma once

#include <QDialog>

#include "diagnostics/draw_setup.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

namespace ostrel::ui {

class CDrawSetupDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kCancel = 2,
    kWidthUp = 1014,
    kWidthDown = 1015,
    kGridUp = 1016,
    kGridDown = 1017,
    kGridBox = 1524,
    kRed = 2003,
    kGreen = 2004,
    kYellow = 2005,
    kBlue = 2006,
  };

  CDrawSetupDlg(const PenSetup& setup, QWidget* parent);

  // The box's copy of the record, as OK leaves it.
  const PenSetup& Setup() const { return box_.Setup(); }
  QAbstractButton* Button(int control) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ReadControls();
  void OnColour(int index);
  void OnOk();

  PenSetupBox box_;
  QCheckBox* gridBox_ = nullptr;
  QButtonGroup* colours_ = nullptr;
};

}  // namespace ostrel::ui
