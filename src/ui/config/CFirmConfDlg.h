// CFirmConfDlg: the firmware configuration sub-page. Its editor comes with the firmware
// configuration work; until then loading fails, so the page is never shown.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CFirmConfDlg : public CPageDlg {
  Q_OBJECT

 public:
  explicit CFirmConfDlg(QWidget* parent);

  // Reads the frame's configuration; false when it could not, and the page stays hidden.
  bool LoadConfiguration();
};

}  // namespace ostrel::ui
