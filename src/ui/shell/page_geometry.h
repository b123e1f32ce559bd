// Where the pages sit in the main window (client coordinates).
#pragma once

#include <QRect>

namespace ostrel::ui {

inline constexpr int kMainWindowWidth = 1006;
inline constexpr int kMainWindowHeight = 713;
inline const QRect kPageRect{QPoint(2, 127), QPoint(1003, 710)};  // 1002 × 584
inline const QRect kBarChartViewRect{QPoint(150, 127), QPoint(1003, 710)};
inline const QRect kControlPanelRect{QPoint(2, 127), QPoint(149, 710)};

}  // namespace ostrel::ui
