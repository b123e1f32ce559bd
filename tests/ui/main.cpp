// The desktop tool's tests run on Qt's offscreen platform with a 1920 × 1080 screen unless
// QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/config/CUpdateFirmDlg.h"
#include "ui/shell/drawing.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM",
         "offscreen:configfile=" OSTREL_SOURCE_DIR "/tests/ui/offscreen-screen.json", 0);
  QApplication app(argc, argv);
  ostrel::ui::InstallFontSubstitutions();
  // Alt+Z opens the firmware file dialog: in tests it is cancelled at once unless a test
  // answers it.
  ostrel::ui::CUpdateFirmDlg::SetFileDialogHookForTests([] { return QString(); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
