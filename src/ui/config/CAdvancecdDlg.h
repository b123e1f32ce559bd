// CAdvancecdDlg: the advanced-functions page with its sub-pages.
#pragma once

#include "ui/shell/CPageDlg.h"

namespace ostrel::ui {

class CAdvancecdDlg : public CPageDlg {
  Q_OBJECT

 public:
  explicit CAdvancecdDlg(QWidget* parent);

  void ShowSubPage(int index);
  // The firmware-update sub-page's "开始" and "浏览".
  void OnUpdateStart();
  void OnUpdateBrowse();

  int SubPage() const { return subPage_; }

 private:
  int subPage_ = 0;
};

}  // namespace ostrel::ui
