// The numbered pictures of the tool: one row per picture. A page that needs a new picture adds
// a row here (and, for a new kind, its drawing); the cache and the size queries follow the table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/ui_text.h"

namespace ostrel::ui {

enum class PictureKind {
  // Button strips: four slices side by side (normal, hover, pressed/selected, disabled).
  kPageTab,         // main-window page button on the blue band; selected joins the page below
  kHelpButton,      // caption button with an "i" glyph
  kMinimiseButton,  // caption button with a bar glyph
  kCloseButton,     // caption button with an x glyph, red on hover
  kPageButton,      // rounded button on the page background
  kDialogButton,    // small rounded button of a modal box
  // Single pictures.
  kBanner,  // caption: the product name, a newline, the product line
  kBandStatusOn,
  kBandStatusOff,
  kHomeStatusOn,   // caption: the words beside the mark
  kHomeStatusOff,  // caption: the words beside the mark
  kFrameIllustration,
  kDisplayIllustration,
  kTitleBand,  // caption: the title
  kAppIcon,
};

constexpr bool IsStrip(PictureKind kind) {
  switch (kind) {
    case PictureKind::kPageTab:
    case PictureKind::kHelpButton:
    case PictureKind::kMinimiseButton:
    case PictureKind::kCloseButton:
    case PictureKind::kPageButton:
    case PictureKind::kDialogButton:
      return true;
    default:
      return false;
  }
}

inline constexpr int kStripSlices = 4;

struct PictureEntry {
  int number;
  PictureKind kind;
  int width;  // of one slice for a strip, of the whole picture otherwise
  int height;
  // UTF-8, marked for translation and looked up where it is drawn; for the caption buttons
  // the button's name (a glyph is drawn).
  const char* caption;
};

inline constexpr std::array kPictureTable{
    // Main-window page buttons.
    PictureEntry{507, PictureKind::kPageTab, 121, 44, OSTREL_TR("ostrel", "首页")},
    PictureEntry{508, PictureKind::kPageTab, 121, 44, OSTREL_TR("ostrel", "柱形图")},
    PictureEntry{574, PictureKind::kPageTab, 121, 44, OSTREL_TR("ostrel", "笔盒测试")},
    PictureEntry{611, PictureKind::kPageTab, 121, 44, OSTREL_TR("ostrel", "快捷键")},
    PictureEntry{512, PictureKind::kPageTab, 121, 44, OSTREL_TR("ostrel", "高级功能")},
    // Caption buttons at the top right of the main window.
    PictureEntry{524, PictureKind::kHelpButton, 30, 27, OSTREL_TR("ostrel", "关于")},
    PictureEntry{505, PictureKind::kMinimiseButton, 30, 27, OSTREL_TR("ostrel", "最小化")},
    PictureEntry{506, PictureKind::kCloseButton, 42, 27, OSTREL_TR("ostrel", "关闭")},
    // Home page buttons.
    PictureEntry{510, PictureKind::kPageButton, 152, 52, OSTREL_TR("ostrel", "重新检测")},
    PictureEntry{602, PictureKind::kPageButton, 152, 52, OSTREL_TR("ostrel", "硬件检测")},
    // About box.
    PictureEntry{531, PictureKind::kDialogButton, 75, 25, OSTREL_TR("ostrel", "确定")},
    PictureEntry{591, PictureKind::kTitleBand, 378, 40, OSTREL_TR("ostrel", "关于 Brenvik")},
    // Main window.
    PictureEntry{586, PictureKind::kBanner, 400, 70,
                 OSTREL_TR("ostrel", "Brenvik\nTouch Frame Test Tool")},
    PictureEntry{542, PictureKind::kBandStatusOn, 20, 20, ""},
    PictureEntry{543, PictureKind::kBandStatusOff, 20, 20, ""},
    PictureEntry{129, PictureKind::kAppIcon, 48, 48, ""},
    // Home page.
    PictureEntry{502, PictureKind::kHomeStatusOn, 260, 90, OSTREL_TR("ostrel", "Device connected")},
    PictureEntry{503, PictureKind::kHomeStatusOff, 260, 90, OSTREL_TR("ostrel", "No device")},
    PictureEntry{529, PictureKind::kFrameIllustration, 152, 150, ""},
    PictureEntry{504, PictureKind::kDisplayIllustration, 230, 200, ""},
    // Drawing test and its pen set-up box.
    PictureEntry{523, PictureKind::kPageButton, 152, 52, OSTREL_TR("ostrel", "退出")},
    PictureEntry{532, PictureKind::kDialogButton, 75, 25, OSTREL_TR("ostrel", "取消")},
    PictureEntry{536, PictureKind::kTitleBand, 537, 40, OSTREL_TR("ostrel", "画笔设置")},
    PictureEntry{537, PictureKind::kDialogButton, 24, 24, "▲"},
    PictureEntry{538, PictureKind::kDialogButton, 24, 24, "▼"},
    // Buttons of the signal panel and the device check.
    PictureEntry{535, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "画图")},
    PictureEntry{616, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "AutoTest")},
    PictureEntry{515, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "开始")},
    PictureEntry{516, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "停止")},
    PictureEntry{517, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "初始化")},
    // Advanced-functions page: the sub-page column.
    PictureEntry{511, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "固件更新")},
    PictureEntry{513, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "设备校准")},
    PictureEntry{592, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "功能设置")},
    PictureEntry{618, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "固件配置")},
    PictureEntry{603, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "热键设置")},
    PictureEntry{582, PictureKind::kPageButton, 168, 54, OSTREL_TR("ostrel", "算法模拟")},
    // Firmware update page ("开始" and "停止" are 515 and 516 above).
    PictureEntry{514, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "浏览")},
    PictureEntry{597, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "自动跳转")},
    // Calibration page: method tabs, data and file buttons, the run buttons ("浏览" is 514).
    PictureEntry{583, PictureKind::kPageTab, 168, 54, OSTREL_TR("ostrel", "2点")},
    PictureEntry{584, PictureKind::kPageTab, 168, 54, OSTREL_TR("ostrel", "9点")},
    PictureEntry{606, PictureKind::kPageTab, 168, 54, OSTREL_TR("ostrel", "微调")},
    PictureEntry{518, PictureKind::kPageButton, 129, 34, OSTREL_TR("ostrel", "获取校准数据")},
    PictureEntry{519, PictureKind::kPageButton, 129, 34, OSTREL_TR("ostrel", "导出到文件")},
    PictureEntry{520, PictureKind::kPageButton, 129, 34, OSTREL_TR("ostrel", "导入到设备")},
    PictureEntry{521, PictureKind::kPageButton, 152, 52, OSTREL_TR("ostrel", "校准")},
    PictureEntry{522, PictureKind::kPageButton, 152, 52, OSTREL_TR("ostrel", "重置")},
    // The closing question of the calibration views ("取消" is 532).
    PictureEntry{530, PictureKind::kTitleBand, 371, 40, OSTREL_TR("ostrel", "校准数据")},
    PictureEntry{533, PictureKind::kDialogButton, 75, 25, OSTREL_TR("ostrel", "否")},
    PictureEntry{534, PictureKind::kDialogButton, 75, 25, OSTREL_TR("ostrel", "是")},
    // Calibration trim ("UP" and "DOWN" are 537 and 538).
    PictureEntry{607, PictureKind::kDialogButton, 24, 24, "◀"},
    PictureEntry{608, PictureKind::kDialogButton, 24, 24, "▶"},
    PictureEntry{610, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "保存到设备")},
    // Hotkey page and its position calibration. The firmware configuration and hotkey pages
    // borrow 519, 520 and 522 above, with their own captions where they differ.
    PictureEntry{604, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "定位")},
    PictureEntry{623, PictureKind::kPageButton, 128, 34, OSTREL_TR("ostrel", "配置热键")},
};

// Index of the row with this number in kPictureTable.
constexpr std::optional<std::size_t> FindPicture(int number) {
  for (std::size_t i = 0; i < kPictureTable.size(); ++i) {
    if (kPictureTable[i].number == number) return i;
  }
  return std::nullopt;
}

constexpr bool PictureNumbersAreUnique() {
  for (std::size_t i = 0; i < kPictureTable.size(); ++i) {
    if (FindPicture(kPictureTable[i].number) != i) return false;
  }
  return true;
}
static_assert(PictureNumbersAreUnique(), "a picture number appears twice in kPictureTable");

}  // namespace ostrel::ui
