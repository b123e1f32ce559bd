// CColumnNormalDlg: the bar-chart view of the lamp signals.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CColumnNormalDlg : public CPageDlg {
  Q_OBJECT

 public:
  explicit CColumnNormalDlg(QWidget* parent);

  // Alt+S: the worker sends the power initialisation on its next round.
  void RequestInitPower() { initPowerRequest_ = true; }
  // Ctrl+Alt+H.
  void ToggleSmoothing() { smoothing_ = !smoothing_; }
  // Sets the stop flag and waits until the worker has acknowledged it.
  void StopWorker();

  bool InitPowerRequest() const { return initPowerRequest_; }
  bool Smoothing() const { return smoothing_; }

 private:
  bool initPowerRequest_ = false;
  bool smoothing_ = false;
  bool stop_ = false;
};

}  // namespace ostrel::ui
