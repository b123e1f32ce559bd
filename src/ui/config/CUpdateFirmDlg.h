// CUpdateFirmDlg: the firmware update sub-page. The flow itself is FirmwareUpdateController,
// the same one `ostrel firmware update` runs; the page gives it its two timers, a worker
// thread for the transfer, the hand-overs to other pages, and shows the five status lines and
// the progress bar. A ".bin" file dropped on the page is taken as the file to send.
#pragma once

#include <QTimer>
#include <functional>
#include <thread>

#include "config/firmware_update.h"
#include "ui/shell/CPageDlg.h"

class QButtonGroup;
class QLabel;

namespace ostrel::ui {

class CMybutton;
class StationStrip;

class CUpdateFirmDlg : public CPageDlg, private UpdateHost {
  Q_OBJECT

 public:
  // Controls of the page.
  static constexpr int kBrowse = 1004;
  static constexpr int kStart = 1000;
  static constexpr int kStop = 1001;
  static constexpr int kAutomatic = 1041;
  static constexpr int kFileName = 2050;
  static constexpr int kUpdateFirmwareRadio = 2020;
  static constexpr int kTestMainboardRadio = 2021;
  // The status lines in their order: detection, loader, match, transfer, result.
  static constexpr int kStatusControls[kUpdateLineCount] = {2055, 2051, 2063, 2053, 2054};
  static constexpr QRect kProgressRect{28, 250, 580, 25};

  CUpdateFirmDlg(CTouchDevice& device, CBootLoader& loader, std::function<void(char)> sendAltChord,
                 QWidget* parent);
  ~CUpdateFirmDlg() override;

  void OnStart();      // "开始", Alt+X
  void OnStop();       // "停止"
  void OnBrowse();     // "浏览", Alt+Z
  void OnAutomatic();  // "自动跳转"

  // The path in the file name line.
  QString FileName() const;
  void SetFileName(const QString& path);
  // A dropped file's path, taken when it holds ".bin" from the third character on.
  void DropPath(const QString& path);

  const FirmwareUpdateController& Controller() const { return controller_; }
  bool PollTimerRunning() const { return pollTimer_.isActive(); }
  bool ProgressTimerRunning() const { return progressTimer_.isActive(); }
  bool Transferring() const { return worker_.joinable(); }
  QLabel* StatusLine(UpdateLine line) const;
  // The production station of the automatic mode.
  StationStrip* Station() const { return station_; }

  // Tests stand in for the file dialog: the hook returns the chosen path (empty: cancelled).
  static void SetFileDialogHookForTests(std::function<QString()> hook);

 protected:
  void PaintPage(QPainter& painter) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // UpdateHost
  void StartPollTimer(int periodMs) override;
  void StopPollTimer() override { pollTimer_.stop(); }
  void StartProgressTimer() override { progressTimer_.start(); }
  void StopProgressTimer() override { progressTimer_.stop(); }
  void RunTransfer(std::function<int()> transfer) override;
  void SendAltChord(char letter) override;
  void RunLater(int ms, std::function<void()> fn) override;
  void Changed() override;
  void LoaderFound(const LoaderIdentity& loader) override;
  void HeaderChecked(int result) override;
  void TransferEnded(int result, bool lastTry) override;

  void CreateControls();
  void JoinWorker();

  FirmwareUpdateController controller_;
  std::function<void(char)> sendAltChord_;
  QTimer pollTimer_;
  QTimer progressTimer_;
  std::thread worker_;
  QLabel* fileName_ = nullptr;
  QLabel* status_[kUpdateLineCount] = {};
  CMybutton* start_ = nullptr;
  CMybutton* stop_ = nullptr;
  CMybutton* automatic_ = nullptr;
  QButtonGroup* afterGroup_ = nullptr;
  StationStrip* station_ = nullptr;
};

}  // namespace ostrel::ui
