// CHomeDlg: the home page. HomePage decides; this page forwards clicks, the timer and device
// events to it and paints what it shows.
#pragma once

#include <QBasicTimer>
#include <functional>
#include <memory>

#include "shell/home_page.h"
#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CMybutton;

class CHomeDlg : public CPageDlg, private HomePageHost {
  Q_OBJECT

 public:
  enum Control : int { kRedetect = 1002, kHardwareCheck = 1056 };

  // The main window's ConnectionChanged, its Alt-chord dispatch and the device check view
  // are handed in before the first detection.
  struct Wiring {
    std::function<void(int)> connectionChanged;
    std::function<void(char)> sendAltChord;
    // Stops and hides the device check view (its frame has gone).
    std::function<void()> leaveDeviceCheck;
  };

  CHomeDlg(CTouchDevice& device, CBootLoader& loader, Wiring wiring, QWidget* parent);
  ~CHomeDlg() override;

  // Buttons and the first detection.
  void OnInitDialog();
  void Detect();
  void OnDeviceChange(int event, const std::string& path);

  const HomePage& Page() const { return page_; }
  CMybutton* RedetectButton() const { return redetect_; }
  CMybutton* HardwareCheckButton() const { return hardwareCheck_; }

 protected:
  void PaintPage(QPainter& painter) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // HomePageHost
  void StartTimer(int id, int periodMs) override;
  void StopTimer(int id) override;
  void Repaint() override;
  void HideDeviceCheckView() override;
  void SendAltChord(char letter) override;

  void SyncButtons();

  Wiring wiring_;
  HomePage page_;
  CMybutton* redetect_ = nullptr;
  CMybutton* hardwareCheck_ = nullptr;
  QBasicTimer timer_;
};

}  // namespace ostrel::ui
