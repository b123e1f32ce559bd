// CAboutDlg: the About box, dragged by its title band.
#pragma once

#include <QDialog>

namespace ostrel::ui {

class CMybutton;

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  enum Control : int { kOk = 1, kIcon = 129, kProduct = 2057, kNotice1 = 2058, kNotice2 = 2059 };

  explicit CAboutDlg(QWidget* parent);

  // "Brenvik(1.19.2003)".
  static QString ProductText();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ostrel::ui
