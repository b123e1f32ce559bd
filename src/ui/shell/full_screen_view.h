// The tool's windows that cover its pages: full-screen views (the calibration and placing
// views, the device check, the drawing test, the full-screen chart, the simulation) and modal
// boxes. What happens on a page behind them is out of the user's sight.
#pragma once

class QWidget;

namespace ostrel::ui {

// A window of the tool that fills its screen.
bool IsFullScreenView(const QWidget* w);
// A modal box or a full-screen view other than `main` is on the screen.
bool PagesCovered(const QWidget* main);

}  // namespace ostrel::ui
