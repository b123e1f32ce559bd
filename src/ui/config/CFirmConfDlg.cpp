#include "ui/config/CFirmConfDlg.h"

#include "ui/shell/unfinished.h"

namespace ostrel::ui {

CFirmConfDlg::CFirmConfDlg(QWidget* parent)
    : CPageDlg(QStringLiteral("page-125"), QSize(826, 584), parent) {}

bool CFirmConfDlg::LoadConfiguration() {
  NotBuiltYet("the firmware configuration page");
  return false;
}

}  // namespace ostrel::ui
