// CColumnNormalDlg: the bar-chart view of the signal page, beside the control panel. A
// double-click on the running chart opens it full screen.
#pragma once

#include <QPointer>

#include "ui/diagnostics/CTestViewBaseDlg.h"

class QDialog;

namespace ostrel::ui {

class CColumnNormalDlg : public CTestViewBaseDlg {
  Q_OBJECT

 public:
  CColumnNormalDlg(CTouchDevice& device, QWidget* parent);
  ~CColumnNormalDlg() override;

  // Alt+S: the worker sends InitPower on its next tick.
  void RequestInitPower() { Scan().initPowerRequest = 1; }
  // Ctrl+Alt+H.
  void ToggleSmoothing() { Scan().smoothing = Scan().smoothing.load() != 0 ? 0 : 1; }
  bool InitPowerRequest() { return Scan().initPowerRequest.load() != 0; }
  bool Smoothing() { return Scan().smoothing.load() != 0; }

  // The test was stopped (the panel's Stop): a full-screen chart that is open closes, and the
  // chart is not taken up again when it has gone.
  void EndZoom();
  bool ZoomOpen() const { return !zoom_.isNull(); }

  // Opens the full-screen chart; overridable so tests can look at it while it runs.
  static inline std::function<void(QDialog&)> runZoom;

 protected:
  void Cycle() override;
  void OnLeftDoubleClick(QPoint where) override;

 private:
  QPointer<QDialog> zoom_;
  bool zoomEnded_ = false;
};

}  // namespace ostrel::ui
