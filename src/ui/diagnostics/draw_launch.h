// Opens the drawing test over the whole screen, modally; the control panel and the device
// check use it for their "画图".
#pragma once

class QWidget;

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::ui {

void OpenDrawingTest(CTouchDevice& device, QWidget* parent);

}  // namespace ostrel::ui
