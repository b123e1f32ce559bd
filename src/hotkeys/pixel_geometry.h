// Pixel shapes the hotkey windows draw, worked out without a window.
#pragma once

#include <string>

namespace ostrel {

// Corners as the window system takes them: right and bottom lie just outside the shape.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelText {
  int x = 0;  // start, or end for right-aligned text
  int y = 0;  // top
  std::string text;
  bool rightAligned = false;
  bool operator==(const PixelText&) const = default;
};

}  // namespace ostrel
