// CCalViewDlg: the full-screen two-point calibration view over TwoPointRun: two corner targets
// with their cross hairs, the ring animation around the active one, and "重置" / "退出".
#pragma once

#include "calibration/two_point_run.h"
#include "ui/calibration/CCalViewBase.h"

namespace ostrel::ui {

class CCalViewDlg : public CCalViewBase {
  Q_OBJECT

 public:
  CCalViewDlg(CTouchDevice& device, QWidget* parent);

  // The page's "校准".
  void StartTwoPointCal();

  const TwoPointRun& Run() const { return run_; }

 protected:
  Shown RunShown() const override;
  void RunScreenSize(int w, int h) override { run_.SetScreenSize(w, h); }
  void RunPointerDown(int x, int y) override { run_.PointerDown(x, y); }
  void RunPointerUp() override { run_.PointerUp(); }
  void RunPointerMove(int x, int y, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers) override;
  void RunTick() override { run_.Tick(); }
  void RunAnimationTick() override;
  void RunExit() override { run_.Exit(); }
  void RunReset() override { run_.Reset(); }

  void paintEvent(QPaintEvent* event) override;

 private:
  TwoPointRun run_;
};

}  // namespace ostrel::ui
