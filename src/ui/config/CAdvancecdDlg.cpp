#include "ui/config/CAdvancecdDlg.h"

#include "ui/shell/page_geometry.h"
#include "ui/shell/unfinished.h"

namespace ostrel::ui {

CAdvancecdDlg::CAdvancecdDlg(QWidget* parent)
    : CPageDlg(QStringLiteral("page-110"), kPageRect.size(), parent) {}

void CAdvancecdDlg::ShowSubPage(int index) {
  subPage_ = index;
}

void CAdvancecdDlg::OnUpdateStart() {
  NotBuiltYet("the firmware update page");
}
void CAdvancecdDlg::OnUpdateBrowse() {
  NotBuiltYet("the firmware update page");
}

}  // namespace ostrel::ui
