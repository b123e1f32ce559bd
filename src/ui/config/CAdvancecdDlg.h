// CAdvancecdDlg: the advanced-functions page. A column of skinned buttons on the left picks
// one of the sub-pages, which fill the area to the right; the visible sub-page is the state.
#pragma once

#include <QKeySequence>
#include <array>
#include <functional>

#include "ui/shell/CPageDlg.h"

namespace ostrel {
class CBootLoader;
class CTouchDevice;
}  // namespace ostrel

namespace ostrel::ui {

class CCalibrationDlg;
class CDeviceSetUpDlg;
class CFirmConfDlg;
class CMybutton;
class CSimulationDlg;
class CUpdateFirmDlg;

class CAdvancecdDlg : public CPageDlg {
  Q_OBJECT

 public:
  static constexpr int kFirmwareUpdateButton = 1010;
  static constexpr int kCalibrationButton = 1020;
  static constexpr int kTouchSettingsButton = 1033;
  static constexpr int kFirmwareConfigButton = 1064;
  static constexpr int kHotkeySetupButton = 1038;
  static constexpr int kSimulationButton = 1042;

  // Sub-page numbers.
  static constexpr int kFirmwareUpdatePage = 0;
  static constexpr int kCalibrationPage = 1;
  static constexpr int kTouchSettingsPage = 2;
  static constexpr int kSimulationPage = 3;
  static constexpr int kFirmwareConfigPage = 5;

  // On this page, shows the hidden "固件配置" and "算法模拟" buttons for the rest of the run.
  static inline const QKeySequence kFactoryChord{Qt::CTRL | Qt::SHIFT | Qt::Key_F};

  CAdvancecdDlg(CTouchDevice& device, CBootLoader& loader, std::function<void(char)> sendAltChord,
                QWidget* parent);

  // What the factory chord does.
  void ShowFactoryButtons();

  void ShowSubPage(int n);
  // A frame was detected: the touch settings or calibration sub-page, when it is on the
  // screen, reads the frame again as when it is picked, so a frame swapped in under it does
  // not show the one before (not under a running calibration view, which has the frame).
  void FrameDetected();
  // The firmware-update sub-page's "开始" and "浏览" (Alt+X, Alt+Z).
  void OnUpdateStart();
  void OnUpdateBrowse();

  // The shown sub-page's number, -1 when none is (the simulation window is open).
  int SubPage() const;
  CUpdateFirmDlg* FirmwareUpdate() const { return update_; }
  CCalibrationDlg* Calibration() const { return calibration_; }
  CDeviceSetUpDlg* TouchSettings() const { return settings_; }
  CFirmConfDlg* FirmwareConfig() const { return firmConf_; }
  CMybutton* Button(int control) const;

  // Opens the simulation over the page and returns when it has closed; tests may run the
  // open window instead of its own event loop.
  void OpenSimulation();
  static inline std::function<void(CSimulationDlg&)> runSimulation;

 protected:
  void PaintPage(QPainter& painter) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateButtons();
  void OnButton(int control);
  // Shows `page` (null: none), hides the others and forces the buttons' look.
  void Select(QWidget* page, int pressedButton);

  CTouchDevice& device_;
  CUpdateFirmDlg* update_ = nullptr;
  CCalibrationDlg* calibration_ = nullptr;
  CDeviceSetUpDlg* settings_ = nullptr;
  CFirmConfDlg* firmConf_ = nullptr;
  std::array<QWidget*, 4> subPages_{};  // in the order of their numbers 0, 1, 2, 5
  std::array<CMybutton*, 6> buttons_{};
};

}  // namespace ostrel::ui
