#include "ui/hotkeys/CHotKeySetUpDlg.h"

#include "ui/shell/page_geometry.h"
#include "ui/shell/unfinished.h"

namespace ostrel::ui {

CHotKeySetUpDlg::CHotKeySetUpDlg(QWidget* parent)
    : CPageDlg(QStringLiteral("page-122"), kPageRect.size(), parent) {}

void CHotKeySetUpDlg::RefreshFromFrame() {
  NotBuiltYet("the hotkey page");
}

}  // namespace ostrel::ui
