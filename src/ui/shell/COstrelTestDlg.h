// COstrelTestDlg: the frameless 1006 × 713 main window. It owns every page, the page and
// caption buttons and the hotkeys, paints the band with the banner, the version and the
// connection icon, and hands device events to the home page.
#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "shell/main_window_model.h"

namespace ostrel {
class CBootLoader;
class CTouchDevice;
}  // namespace ostrel

namespace ostrel::ui {

class CAdvancecdDlg;
class CColumnNormalDlg;
class CDeviceChcekDlg;
class CHomeDlg;
class CHotKeySetUpDlg;
class CMybutton;
class CPenTestDlg;
class ColumnSelectDlg;

class COstrelTestDlg : public QWidget {
  Q_OBJECT

 public:
  COstrelTestDlg(CTouchDevice& device, CBootLoader& loader);
  ~COstrelTestDlg() override;

  // The one main window of the process, or null.
  static COstrelTestDlg* Instance();

  void ShowPage(int page);
  void ConnectionChanged(int connected);
  // A page's hand-over to another page, as Alt+letter would do it.
  void SendAltChord(char letter);
  void OnHotkey(int id);
  void OnButton(int control);

  const MainWindowModel& Model() const { return model_; }
  CHomeDlg* Home() const { return home_; }
  ColumnSelectDlg* ControlPanel() const { return panel_; }
  CColumnNormalDlg* BarChartView() const { return barChart_; }
  CPenTestDlg* PenBox() const { return penBox_; }
  CAdvancecdDlg* Advanced() const { return advanced_; }
  CHotKeySetUpDlg* Hotkeys() const { return hotkeys_; }
  CDeviceChcekDlg* DeviceCheck() const { return deviceCheck_; }
  CMybutton* Button(int control) const;

 Q_SIGNALS:
  // The close sequence has run; the application ends.
  void Ended();

 public Q_SLOTS:
  // Arrival (0x8000) or removal (0x8004) of a device node; safe to queue from any thread.
  void OnDeviceChange(int event, const QString& path);

 public:
  // The same from any thread (the hotplug monitor's, the virtual frame's): queued to the UI
  // thread and handed to the main window of the moment.
  static void PostDeviceChange(int event, const std::string& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreatePages(CTouchDevice& device, CBootLoader& loader);
  void CreateButtons();
  void RegisterHotkeys();
  void Run(const ShellEffects& effects);
  void SyncPageVisibility();
  void EndDialog();

  MainWindowModel model_;
  CHomeDlg* home_ = nullptr;
  ColumnSelectDlg* panel_ = nullptr;
  CColumnNormalDlg* barChart_ = nullptr;
  CPenTestDlg* penBox_ = nullptr;
  CAdvancecdDlg* advanced_ = nullptr;
  CHotKeySetUpDlg* hotkeys_ = nullptr;
  CDeviceChcekDlg* deviceCheck_ = nullptr;
  std::array<CMybutton*, 9> buttons_{};
  PageGroup shownGroup_ = PageGroup::kHome;
  bool ended_ = false;
};

}  // namespace ostrel::ui
