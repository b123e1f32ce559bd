// CDeviceChcekDlg: the full-screen device check view, an owned pop-up of the main window that
// the home page's hardware check shows.
#pragma once

#include <QWidget>

namespace ostrel::ui {

class CDeviceChcekDlg : public QWidget {
  Q_OBJECT

 public:
  enum Control : int { kStop = 1061 };

  explicit CDeviceChcekDlg(QWidget* owner);

  void OnStop();  // "停止"
  void StopWorker();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ostrel::ui
