// The desktop tool's tests run on Qt's offscreen platform with a 1920 × 1080 screen unless
// QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/shell/drawing.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM",
         "offscreen:configfile=" OSTREL_SOURCE_DIR "/tests/ui/offscreen-screen.json", 0);
  QApplication app(argc, argv);
  ostrel::ui::InstallFontSubstitutions();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
