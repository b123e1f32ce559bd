#include "ui/diagnostics/draw_launch.h"

#include "ui/diagnostics/CDrawDlg.h"

namespace ostrel::ui {

// The drawing test needs no frame commands of its own: the callers enable touch first.
void OpenDrawingTest(CTouchDevice&, QWidget* parent) {
  CDrawDlg::Run(parent);
}

}  // namespace ostrel::ui
