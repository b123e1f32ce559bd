// The main of the desktop tool's benchmarks: they need Qt's application object on the
// offscreen platform and the tool's font substitutions, and run in the language of their
// environment (LANG=en_US.UTF-8 looks every text up in the English catalogue). Included once
// per benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "ui/shell/drawing.h"
#include "ui/shell/translation.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ostrel::ui::InstallFontSubstitutions();
  QString error;
  if (!ostrel::ui::UseLanguage(ostrel::LanguageFromEnvironment(), {QStringLiteral(OSTREL_QM_DIR)},
                               &error)) {
    std::fprintf(stderr, "%s\n", error.toUtf8().constData());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
