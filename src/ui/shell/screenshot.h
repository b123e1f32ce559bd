// Renders one of the tool's windows into a PNG file, for documentation and checks.
#pragma once

#include <QString>
#include <QStringList>

namespace ostrel::ui {

class COstrelTestDlg;

// The names --screenshot knows.
QStringList ScreenshotNames();

// Renders `name` and writes it whole to `path` (or leaves no file). False with *error set.
bool WriteScreenshot(COstrelTestDlg& window, const QString& name, const QString& path,
                     QString* error);

}  // namespace ostrel::ui
