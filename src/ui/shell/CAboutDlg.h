// CAboutDlg: the About box, dragged by its title band.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <functional>

class QLabel;

namespace ostrel::ui {

class CMybutton;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int {
    kOk = 1,
    kIcon = 129,
    kProduct = 2057,
    kNotice1 = 2058,
    kNotice2 = 2059,
    kCaptureStatus = 2060,
    kCapture = 2061,  // starts a capture of the frame's traffic into a chosen file, or stops it
  };

  explicit CAboutDlg(QWidget* parent);

  // "Brenvik(1.19.2003)".
  static QString ProductText();

  // Starts a capture into a file the user picks, or stops the one that runs.
  void ToggleCapture();
  // Tests pick the file in place of the file dialog; an empty name is a cancel.
  static void SetCaptureFileChooserForTests(std::function<QString()> chooser);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void RefreshCapture();

  QLabel* captureStatus_ = nullptr;
  CMybutton* capture_ = nullptr;
  QString captureProblem_;
  QBasicTimer captureRefresh_;
};

}  // namespace ostrel::ui
