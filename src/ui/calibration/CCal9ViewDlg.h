// CCal9ViewDlg: the full-screen nine-point calibration view over NinePointRun: nine targets
// with their cross hairs, the blinking rings around the active one, and "重置" / "退出".
// Touches reach it as the mouse presses and moves Qt makes of them.
#pragma once

#include "calibration/nine_point_run.h"
#include "ui/calibration/CCalViewBase.h"

namespace ostrel::ui {

class CCal9ViewDlg : public CCalViewBase {
  Q_OBJECT

 public:
  CCal9ViewDlg(CTouchDevice& device, QWidget* parent);

  // The page's "校准" with the page's method.
  void StartNinePointCal(int method);

  const NinePointRun& Run() const { return run_; }
  bool BlinkOn() const { return blinkOn_; }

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
  NinePointRun run_;
  bool blinkOn_ = false;
};

}  // namespace ostrel::ui
