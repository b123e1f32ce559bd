// Renders one of the tool's windows into a PNG file, for documentation and checks.
#pragma once

#include <QString>
#include <QStringList>

namespace ostrel::ui {

class COstrelTestDlg;
}  // namespace ostrel::ui

namespace ostrel::vf {
class VirtualFrame;
}  // namespace ostrel::vf

namespace ostrel::ui {

// The names --screenshot knows.
QStringList ScreenshotNames();

// Renders `name` and writes it whole to `path` (or leaves no file). False with *error set.
// With the built-in frame, `frame` lets a window show what a finger does (the hotkey page
// lights a zone).
bool WriteScreenshot(COstrelTestDlg& window, const QString& name, const QString& path,
                     QString* error, vf::VirtualFrame* frame = nullptr);

}  // namespace ostrel::ui
