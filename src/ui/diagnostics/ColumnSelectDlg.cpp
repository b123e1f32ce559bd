#include "ui/diagnostics/ColumnSelectDlg.h"

#include "link/commands.h"
#include "ui/shell/page_geometry.h"
#include "ui/shell/unfinished.h"

namespace ostrel::ui {

ColumnSelectDlg::ColumnSelectDlg(CTouchDevice* device, QWidget* parent)
    : CPageDlg(QStringLiteral("page-106"), kControlPanelRect.size(), parent), device_(device) {}

void ColumnSelectDlg::OnStart() {
  NotBuiltYet("the bar-chart test");
}

// Nothing runs yet, so there is nothing to stop.
void ColumnSelectDlg::OnStop() {}

void ColumnSelectDlg::OnDraw() {
  NotBuiltYet("the drawing test");
}

void ColumnSelectDlg::ToggleTouchEn() {
  checkTouchEn_ = checkTouchEn_ != 0 ? 0 : 1;
  // The frame's answer changes nothing here.
  if (device_ != nullptr) SetTouchEnable(*device_, checkTouchEn_);
}

}  // namespace ostrel::ui
