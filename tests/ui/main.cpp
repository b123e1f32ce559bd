// The desktop tool's tests run on Qt's offscreen platform with a 1920 × 1080 screen unless
// QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "support/test_paths.h"
#include "ui/config/CUpdateFirmDlg.h"
#include "ui/shell/drawing.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM",
         ("offscreen:configfile=" + ostrel::testing::SourcePath("/tests/ui/offscreen-screen.json"))
             .c_str(),
         0);
  // The update page's automatic mode keeps records in the user's data folder: here one of
  // the run's own, removed at the end.
  std::string data = (std::filesystem::temp_directory_path() / "ostrel-ui-data-XXXXXX").string();
  if (::mkdtemp(data.data()) == nullptr) return 2;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  QApplication app(argc, argv);
  ostrel::ui::InstallFontSubstitutions();
  // Alt+Z opens the firmware file dialog: in tests it is cancelled at once unless a test
  // answers it.
  ostrel::ui::CUpdateFirmDlg::SetFileDialogHookForTests([] { return QString(); });
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return result;
}
