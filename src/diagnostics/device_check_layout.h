// Where the device check's contents lie on its screen. On a large screen every place is the
// one the check was drawn for, counted from the lamp frame's left margin, from the screen's
// middle and from the frame's top margin. Where the frame leaves too little room, the same
// picture is set smaller by one factor, its right half moved left as far as the left half
// allows, so that every text and button stays inside the frame, clear of the board labels.
#pragma once

#include <array>

#include "diagnostics/device_check_control.h"
#include "diagnostics/signal_scan.h"

namespace ostrel {

// Below this width the check shows only that the screen is too small.
inline constexpr int kDeviceCheckMinWidth = 1280;

// Widths and heights of the check's texts at their full size, in pixels, as the painter's
// faces give them.
struct DeviceCheckTexts {
  int valueWidth = 0;   // the widest value of the device information rows
  int tipsWidth = 0;    // the widest tip
  int markWidth = 0;    // the large PASS or NG mark, from the fail mark's place
  int labelHeight = 0;  // a board label's line
  int hintHeight = 0;   // the exit hint's line
};

struct DeviceCheckLayout {
  double scale = 1.0;
  int left = 0;   // the left half's offsets count from here (the frame's left margin)
  int right = 0;  // the right half's (the screen's middle, or left of it)
  int top = 0;    // every offset down (the frame's top margin)
  int hintY = 0;  // the top of the exit hint's line, above the bottom board labels

  // A full-size offset from an anchor, set to the layout's size.
  int At(int anchor, int offset) const;
  int Size(int full) const;
};

DeviceCheckLayout LayOutDeviceCheck(int screenWidth, int screenHeight, const CheckMargins& m,
                                    const DeviceCheckTexts& texts);

struct ButtonBox {
  int control;
  int x;
  int y;
  int width;
  int height;
};
// The five buttons over their painted faces: "画图" and "检测" in the left half, "开始",
// "初始化" and "停止" in the right.
std::array<ButtonBox, 5> DeviceCheckButtons(const DeviceCheckLayout& l);

}  // namespace ostrel
