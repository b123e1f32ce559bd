// FirmConfig: a frame's firmware configuration as the configuration page holds it, the table
// of its fields (their FirmCfg keys, kinds and the page's limits), the board layout text and
// the frame operations that read and write the configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class CTouchDevice;

// Results of the configuration writes.
inline constexpr int ERR_LAMPS_OUT_OF_RANGE = 90;
inline constexpr int ERR_CUT_OUT_OF_RANGE = 91;
// A board layout whose text is longer than the frame takes; nothing was sent.
inline constexpr int ERR_LAYOUT_TOO_LONG = 92;

// The "not accepted" result of ReadPointCount and WritePointCount (a value, not a link error).
inline constexpr int kPointCountNotAccepted = 1;

inline constexpr std::size_t kXBoardCount = 16;
inline constexpr std::size_t kYBoardCount = 8;
// X boards a frame without the extended layout has.
inline constexpr std::size_t kShortXBoardCount = 12;

inline constexpr std::size_t kLayoutBufferSize = 40;
inline constexpr std::size_t kShortLayoutSize = 20;

// Every value is the page's: texts are UTF-8, the hexadecimal ones become numbers only when
// sent. Radio values are indexes, -1 when no radio of the page shows the value.
struct FirmConfig {
  std::string DeviceName;
  int PointNO = 0;
  std::array<int, kXBoardCount> XBoard{};
  std::array<int, kYBoardCount> YBoard{};
  int XCornerStart = 0;
  int XCornerEnd = 0;
  int YCornerStart = 0;
  int YCornerEnd = 0;
  int XCutStart = 0;
  int XCutEnd = 0;
  int YCutStart = 0;
  int YCutEnd = 0;
  int XMang = 0;
  int YMang = 0;
  std::string VID;
  std::string PID;
  int UARTMode = 0;
  int ReseverMode = 0;
  int Rotation = 0;
  int CALMode = 0;  // 0 two-point, 1 nine-point
  std::string CalX1;
  std::string CalY1;
  std::string CalX2;
  std::string CalY2;
  std::array<std::string, 18> Cal9;  // Cal9X1, Cal9Y1 .. Cal9X9, Cal9Y9

  bool operator==(const FirmConfig&) const = default;
};

// One field of the record: its key, what kind of value it is and what it may hold: the page's
// limit where it has one, else what the frame takes on the wire.
enum class FieldKind {
  kText,    // text of at most `max` characters, of the field's TextKind
  kNumber,  // a number edit, `min`..`max`
  kRadio,   // index of a radio group of `max` + 1 radios, -1 for none
  kCheck,   // a check box, 0 or 1
};

enum class TextKind {
  kNone,   // not a text
  kName,   // the device name: the frame keeps one byte per character
  kHex,    // hexadecimal digits, read as a 16-bit number when sent
  kUsbId,  // hexadecimal digits of a USB id; FFFF is the boot loader's
};

struct ConfigField {
  std::string key;
  FieldKind kind;
  int min;
  int max;
  TextKind text = TextKind::kNone;
};

// Every field in the file's order: DeviceName, PointNO, XBoard1..16, YBoard1..8, the corners,
// cuts and magnifications, VID, PID, UARTMode, ReseverMode, Rotation, CALMode, CalX1..CalY2,
// Cal9X1..Cal9Y9.
const std::vector<ConfigField>& ConfigFields();
std::size_t ConfigFieldCount();
// The index of the field with this key (exact spelling), or ConfigFieldCount().
std::size_t ConfigFieldIndex(const std::string& key);

// Field access by index. A text field's value, and a number field's as "%d".
std::string FieldText(const FirmConfig& cfg, std::size_t field);
int& NumberField(FirmConfig& cfg, std::size_t field);
int NumberField(const FirmConfig& cfg, std::size_t field);
std::string& TextField(FirmConfig& cfg, std::size_t field);
const std::string& TextField(const FirmConfig& cfg, std::size_t field);

// The text read as "0x" + text: its leading hexadecimal digits, 0 when there are none.
std::uint32_t HexTextValue(const std::string& text);
// "%x" (lower case, no leading zeros).
std::string HexText(std::int32_t value);

int XLampTotal(const FirmConfig& cfg);
int YLampTotal(const FirmConfig& cfg);

// The board layout text, as long as it needs to be: one code per board ('A'..'F' for 64, 32,
// 48, 56, 24, 40 lamps, two decimal digits otherwise), each list ended by its first 0 board.
// The X list always ends with exactly one NUL: a list of boards up to the last one the frame
// has (the sixteenth with `extendedLayout`, else the twelfth) gets one appended. Eight Y
// boards get none. Nothing for a count outside 0..99, which two digits cannot hold.
std::optional<std::vector<std::uint8_t>> EncodeBoardLayout(const FirmConfig& cfg,
                                                           bool extendedLayout);
// The bytes the frame takes of the layout: 40 for a frame with the extended layout, else 20.
std::size_t LayoutSendSize(bool extendedLayout);

// FD A8 0x01: the support value (reply byte 5) when bytes 6, 7 are AA 55, else 0.
int QueryConfigSupport(CTouchDevice& dev, int& support);
// FD A8 0x02: 0 with the count, kPointCountNotAccepted without the AA 55 AA 55 marker, or the
// link's error.
int ReadPointCount(CTouchDevice& dev, int& count);
// FD A8 0x03: 0 when accepted; kPointCountNotAccepted with the frame's maximum in `frameMax`
// when refused, or without sending when `count` is outside 1..255 (then `frameMax` is
// untouched); or the link's error.
int WritePointCount(CTouchDevice& dev, int count, int& frameMax);
// FD A3 0x06, checked: ERR_REFUSED when the frame answers "not done".
int WriteModelTextChecked(CTouchDevice& dev, const std::string& utf8);
// FD A3 0x07: the totals and the first `sendSize` bytes of the layout text. 90 when the frame
// says the lamps are out of range, ERR_REFUSED for "not done", ERR_LAYOUT_TOO_LONG (nothing
// sent) when the text does not fit.
int WriteBoardLayout(CTouchDevice& dev, int xTotal, int yTotal,
                     const std::vector<std::uint8_t>& layout, std::size_t sendSize);
// FD A8 0x11: cuts, magnifications and corners. 91 when the frame says the cuts are out of
// range, ERR_REFUSED for "not done".
int WriteEdgeSettings(CTouchDevice& dev, const FirmConfig& cfg);

}  // namespace ostrel
