// CCalibrationDlg: the calibration sub-page of the advanced-functions page ("设备校准"). Its
// controls forward to CalibrationPage, which picks the frame's method, shows and exports its
// calibration and starts the full-screen views; the page hosts the trim page and both views.
// Creating the page does not talk to the frame: it reads the frame when it is shown, unless it
// was read for that showing already.
#pragma once

#include <QString>
#include <functional>

#include "calibration/calibration_page.h"
#include "ui/shell/CPageDlg.h"

class QButtonGroup;
class QLabel;

namespace ostrel::ui {

class CCal9ViewDlg;
class CCalViewDlg;
class CMybutton;
class CTrimCalDlg;

class CCalibrationDlg : public CPageDlg, private CalibrationPageHost {
  Q_OBJECT

 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  CCalibrationDlg(CTouchDevice& device, QWidget* parent);

  // Reads the frame's calibration state before the page is shown (also when it is shown again
  // with the advanced-functions page, for the frame may have changed meanwhile).
  void LoadFromFrame();

  const CalibrationPage& Page() const { return page_; }
  // The control with this number (the CalPageControl numbers), null when there is none.
  QWidget* Control(int id) const;
  CCalViewDlg* TwoPointView() const { return twoPoint_; }
  CCal9ViewDlg* NinePointView() const { return ninePoint_; }
  CTrimCalDlg* TrimPage() const { return trim_; }

  // Tests stand in for the file dialogs: the hook gets whether it is the export's save dialog
  // and the proposed name, and returns the chosen path (empty: cancelled). An empty function
  // shows the dialogs again.
  static void SetFileDialogHookForTests(
      std::function<QString(bool save, const QString& proposed)> hook);

 protected:
  void PaintPage(QPainter& painter) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // CalibrationPageHost
  std::string AskExportPath(const std::string& proposedName) override;
  std::string AskImportPath() override;
  void StartTwoPointCal() override;
  void StartNinePointCal(int method) override;

  void CreateControls();
  // Shows the page's state: texts, shown controls, the pressed tab, the trim page.
  void Sync();
  void Press(const std::function<void()>& action);

  CalibrationPage page_;
  CCalViewDlg* twoPoint_ = nullptr;
  CCal9ViewDlg* ninePoint_ = nullptr;
  CTrimCalDlg* trim_ = nullptr;
  QButtonGroup* method_ = nullptr;
  bool readForShowing_ = false;  // read since the page was last hidden
};

}  // namespace ostrel::ui
