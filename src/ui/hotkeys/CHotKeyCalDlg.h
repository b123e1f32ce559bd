// CHotKeyCalDlg: the full-screen view that places the hotkey zones by touch. It draws the two
// zone columns at the screen edges with the awaited end pulsing, forwards the frame's position
// reports and its two timers to ZoneCalibration, and offers "重置" and "退出" (or Escape).
#pragma once

#include <QBasicTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "hotkeys/zone_calibration.h"

namespace ostrel::ui {

class CMybutton;

class CHotKeyCalDlg : public QWidget, private ZoneCalibrationHost {
  Q_OBJECT

 public:
  enum Control : int { kReset = 1007, kExit = 1008 };

  // Created hidden, once, by the hotkey page; a window of its own over the whole screen.
  CHotKeyCalDlg(CTouchDevice& device, QWidget* owner);
  ~CHotKeyCalDlg() override;

  // 0, or why nothing was shown (the frame did not answer, too many zones).
  int StartZoneCalibration(int lock, int right, int left, int gapMm);

  ZoneCalibration& Calibration() { return calibration_; }
  CMybutton* Button(int control) const;
  bool MeasuringTimerActive() const { return timer1_.isActive(); }
  // The image of the whole view as it paints it.
  QImage Render() const;
  // Where the view's messages go when it closes for a reason the user must be told.
  void SetMessageSink(std::function<void(const std::string&)> tell);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // ZoneCalibrationHost
  void ShowView() override;
  void HideView() override;
  void RepaintBands(bool left, bool right) override;
  void ShowMessage(const std::string& text) override;

  static QSize Screen();
  QRect NoticeBox() const;

  ZoneCalibration calibration_;
  QBasicTimer timer1_;  // 100 ms: computes the zones once all samples are in
  QBasicTimer timer2_;  // 150 ms: the pulse
  std::function<void(const std::string&)> tell_;
  std::string shownNotice_;  // the notice last painted
};

}  // namespace ostrel::ui
