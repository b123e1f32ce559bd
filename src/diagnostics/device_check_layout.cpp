#include "diagnostics/device_check_layout.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Offsets of the full-size picture.
constexpr int kValueColumn = 295;     // from the left margin
constexpr int kRightLinesStart = 50;  // from the middle: the right half's rules
constexpr int kTipsColumn = 70;
constexpr int kMarkColumn = 130;
constexpr int kLastButtonEnd = 436 + DeviceCheckControl::kButtonWidth;  // "停止"
constexpr int kContentBottom = 400;  // the verdict detail's line, from the top margin
constexpr int kDetailHeight = 40;
constexpr int kGap = 12;

}  // namespace

int DeviceCheckLayout::At(int anchor, int offset) const {
  return anchor + static_cast<int>(std::lround(offset * scale));
}

int DeviceCheckLayout::Size(int full) const {
  return std::max(1, static_cast<int>(std::lround(full * scale)));
}

DeviceCheckLayout LayOutDeviceCheck(int w, int h, const CheckMargins& m,
                                    const DeviceCheckTexts& t) {
  DeviceCheckLayout l;
  l.left = m.x;
  l.top = m.y;
  l.right = w / 2;
  // Inside the frame and its row of board labels.
  const int innerRight = w - m.x - t.labelHeight - kGap;
  const int innerBottom = h - m.y - t.labelHeight - 4;

  // Full-size extents of the two halves from their anchors.
  const int leftNeeds = kValueColumn + t.valueWidth + kGap;
  // The verdict's detail is set to the room it finds; the rest sizes the half.
  const int rightNeeds =
      std::max({kLastButtonEnd, kTipsColumn + t.tipsWidth, kMarkColumn + t.markWidth}) + kGap;
  double f = std::min(1.0, static_cast<double>(innerRight - l.right) / rightNeeds);
  if (l.left + f * leftNeeds > l.right + f * kRightLinesStart) {
    // The halves would meet: the right one starts where the left one ends.
    f = std::min(1.0, static_cast<double>(innerRight - l.left) /
                          (leftNeeds - kRightLinesStart + rightNeeds));
    l.right = l.left + static_cast<int>(std::floor(f * (leftNeeds - kRightLinesStart)));
  }
  // Down to the verdict detail, then the exit hint above the bottom labels.
  const double down = static_cast<double>(innerBottom - l.top - kGap) /
                      (kContentBottom + kDetailHeight + t.hintHeight);
  f = std::max(0.1, std::min(f, down));
  l.scale = f;
  l.hintY = innerBottom - l.Size(t.hintHeight);
  return l;
}

std::array<ButtonBox, 5> DeviceCheckButtons(const DeviceCheckLayout& l) {
  const int y = l.At(l.top, 50);
  const int bw = l.Size(DeviceCheckControl::kButtonWidth);
  const int bh = l.Size(DeviceCheckControl::kButtonHeight);
  return {{{kCheckDraw, l.At(l.left, 150), y, bw, bh},
           {kCheckDetect, l.At(l.left, 318), y, bw, bh},
           {kCheckStart, l.At(l.right, 100), y, bw, bh},
           {kCheckInitPower, l.At(l.right, 268), y, bw, bh},
           {kCheckStop, l.At(l.right, 436), y, bw, bh}}};
}

}  // namespace ostrel
