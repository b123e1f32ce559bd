// CHotKeySetUpDlg: the hotkey page.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CHotKeySetUpDlg : public CPageDlg {
  Q_OBJECT

 public:
  explicit CHotKeySetUpDlg(QWidget* parent);

  // Reads the zones from the frame before the page is shown.
  void RefreshFromFrame();
};

}  // namespace ostrel::ui
