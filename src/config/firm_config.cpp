/*
 * Keeps a FirmConfig as one table of fields reached by position, turns the board counts into the
 * layout text, and builds and sends the frame's configuration requests. BuildFields fixes the
 * field order, and the k* index constants must match it. NumberPtr and TextPtr turn an index into
 * a member, and every accessor goes through them. EncodeBoardLayout makes the bytes that
 * WriteBoardLayout copies after the two lamp totals. The write calls turn a frame's "byte 5 = 1"
 * refusal into a code for that request.
 */
#include "config/firm_config.h"

#include <cstdio>

#include "link/commands.h"
#include "link/errors.h"
#include "link/text_codec.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

// Subcommand codes; a good reply echoes 0x80 plus the code in byte 2, which the point-count calls
// check.
constexpr std::uint8_t kSubConfigSupport = 0x01;
constexpr std::uint8_t kSubReadPoints = 0x02;
constexpr std::uint8_t kSubWritePoints = 0x03;
constexpr std::uint8_t kSubWriteLayout = 0x07;
constexpr std::uint8_t kSubWriteEdge = 0x11;
// The layout text starts after bytes 5..8, which hold the two 16-bit lamp totals.
constexpr std::size_t kLayoutAt = 9;

constexpr int kBoardMax = 64;
constexpr int kPointsMax = 0xFF;  // one byte on the wire
constexpr int kMangMax = 7;
constexpr int kNameMax = 23;
constexpr int kIdMax = 4;
// Four hexadecimal digits: every 16-bit value the frame sends, 0x1000 (the whole axis) among
// them, can be shown and written back.
constexpr int kCalTextMax = 4;

// Field indexes of the table below.
constexpr std::size_t kName = 0;
// These must follow the push order in BuildFields: XBoard starts at 2, YBoard at 18, corners at
// 26, cuts at 30, magnifications at 34, VID at 36, CALMode at 41, two-point at 42, nine-point at
// 46, and the count is 64.
constexpr std::size_t kPoints = 1;
constexpr std::size_t kXBoardsAt = 2;
constexpr std::size_t kYBoardsAt = kXBoardsAt + kXBoardCount;
constexpr std::size_t kCornersAt = kYBoardsAt + kYBoardCount;
constexpr std::size_t kCutsAt = kCornersAt + 4;
constexpr std::size_t kMangsAt = kCutsAt + 4;
constexpr std::size_t kVid = kMangsAt + 2;
constexpr std::size_t kPid = kVid + 1;
constexpr std::size_t kUart = kPid + 1;
constexpr std::size_t kReverse = kUart + 1;
constexpr std::size_t kRotation = kReverse + 1;
constexpr std::size_t kCalMode = kRotation + 1;
constexpr std::size_t kTwoPointAt = kCalMode + 1;
constexpr std::size_t kNinePointAt = kTwoPointAt + 4;
constexpr std::size_t kFieldCount = kNinePointAt + 18;

// Radio and check entries are pushed directly, so their text kind stays kNone; text fields get min
// 0.
std::vector<ConfigField> BuildFields() {
  std::vector<ConfigField> f;
  const auto text = [&](std::string key, int max, TextKind kind) {
    f.push_back({std::move(key), FieldKind::kText, 0, max, kind});
  };
  const auto number = [&](std::string key, int min, int max) {
    f.push_back({std::move(key), FieldKind::kNumber, min, max});
  };
  text("DeviceName", kNameMax, TextKind::kName);
  number("PointNO", 1, kPointsMax);
  for (std::size_t i = 1; i <= kXBoardCount; ++i)
    number("XBoard" + std::to_string(i), 0, kBoardMax);
  for (std::size_t i = 1; i <= kYBoardCount; ++i)
    number("YBoard" + std::to_string(i), 0, kBoardMax);
  for (const char* key : {"XCornerStart", "XCornerEnd", "YCornerStart", "YCornerEnd"}) {
    number(key, 0, 0xFFFF);  // 16 bits each on the wire
  }
  for (const char* key : {"XCutStart", "XCutEnd", "YCutStart", "YCutEnd"}) {
    number(key, 0, 0xFF);  // one byte each
  }
  number("XMang", 0, kMangMax);
  number("YMang", 0, kMangMax);
  text("VID", kIdMax, TextKind::kUsbId);
  text("PID", kIdMax, TextKind::kUsbId);
  f.push_back({"UARTMode", FieldKind::kRadio, 0, 2});
  f.push_back({"ReseverMode", FieldKind::kCheck, 0, 1});
  f.push_back({"Rotation", FieldKind::kRadio, 0, 3});
  f.push_back({"CALMode", FieldKind::kRadio, 0, 1});
  for (const char* key : {"CalX1", "CalY1", "CalX2", "CalY2"}) {
    text(key, kCalTextMax, TextKind::kHex);
  }
  for (int n = 1; n <= 9; ++n) {
    text("Cal9X" + std::to_string(n), kCalTextMax, TextKind::kHex);
    text("Cal9Y" + std::to_string(n), kCalTextMax, TextKind::kHex);
  }
  return f;
}

// Gives nullptr for a text index; NumberField dereferences the result, so callers must pass an
// index whose kind is not kText.
int* NumberPtr(FirmConfig& c, std::size_t i) {
  if (i == kPoints) return &c.PointNO;
  if (i >= kXBoardsAt && i < kYBoardsAt) return &c.XBoard[i - kXBoardsAt];
  if (i >= kYBoardsAt && i < kCornersAt) return &c.YBoard[i - kYBoardsAt];
  int* const scalars[] = {&c.XCornerStart, &c.XCornerEnd, &c.YCornerStart, &c.YCornerEnd,
                          &c.XCutStart,    &c.XCutEnd,    &c.YCutStart,    &c.YCutEnd,
                          &c.XMang,        &c.YMang};
  // The scalars keep the table's order of corners, cuts, then magnifications; for example XMang,
  // index 34, is scalars[8].
  if (i >= kCornersAt && i < kVid) return scalars[i - kCornersAt];
  if (i == kUart) return &c.UARTMode;
  if (i == kReverse) return &c.ReseverMode;
  if (i == kRotation) return &c.Rotation;
  if (i == kCalMode) return &c.CALMode;
  return nullptr;
}

std::string* TextPtr(FirmConfig& c, std::size_t i) {
  if (i == kName) return &c.DeviceName;
  if (i == kVid) return &c.VID;
  if (i == kPid) return &c.PID;
  std::string* const twoPoint[] = {&c.CalX1, &c.CalY1, &c.CalX2, &c.CalY2};
  if (i >= kTwoPointAt && i < kNinePointAt) return twoPoint[i - kTwoPointAt];
  // The nine-point texts alternate X and Y, so index 46 is Cal9X1 in Cal9[0] and index 47 is
  // Cal9Y1 in Cal9[1].
  if (i >= kNinePointAt && i < kFieldCount) return &c.Cal9[i - kNinePointAt];
  return nullptr;
}

// Low byte first; for example 0x1000 is written as 00 then 10.
void PutLe16(Report& r, std::size_t at, int v) {
  r[at] = static_cast<std::uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<std::uint8_t>((v / 256) & 0xFF);
}

// The reply is zeroed first, so any byte the request leaves unwritten reads as 0 in the checks
// below.
int Send(CTouchDevice& dev, const Report& request, Report& reply) {
  reply.fill(0);
  return dev.Request(request, reply, kCommandTimeoutMs);
}

// A write whose refusal is byte 5 = 1; "not done" is a refusal too.
int SendWrite(CTouchDevice& dev, const Report& request, int outOfRange) {
  Report reply;
  const int r = RequestDone(dev, request, reply);
  // Byte 5 = 1 becomes the caller's range code both on success and on a refusal; any other link
  // error is passed through unchanged.
  if ((r == kOk || r == ERR_REFUSED) && reply[5] == 1) return outOfRange;
  return r;
}

// Replies that confirm a point-count request carry AA 55 AA 55 in bytes 6..9.
bool HasDoubleMarker(const Report& reply) {
  return reply[6] == 0xAA && reply[7] == 0x55 && reply[8] == 0xAA && reply[9] == 0x55;
}

// Appends the code of one board; false for a count two digits cannot hold.
bool AppendBoard(std::vector<std::uint8_t>& out, int count) {
  switch (count) {
    case 64:
      out.push_back('A');
      return true;
    case 32:
      out.push_back('B');
      return true;
    case 48:
      out.push_back('C');
      return true;
    case 56:
      out.push_back('D');
      return true;
    case 24:
      out.push_back('E');
      return true;
    case 40:
      out.push_back('F');
      return true;
    default:
      break;
  }
  // Counts without a letter are two decimal digits: 12 gives "12", 5 gives "05", and 100 fails.
  // AppendList handles 0 before this call.
  if (count < 0 || count > 99) return false;
  out.push_back(static_cast<std::uint8_t>('0' + count / 10));
  out.push_back(static_cast<std::uint8_t>('0' + count % 10));
  return true;
}

// Writes boards until the first 0, which writes a NUL; true when a 0 ended the list.
template <std::size_t N>
bool AppendList(std::vector<std::uint8_t>& out, const std::array<int, N>& boards, bool& ok) {
  for (int count : boards) {
    if (count == 0) {
      out.push_back(0);
      return true;
    }
    // AppendBoard runs before the && so later boards are still encoded; a single bad count turns
    // the whole layout into nullopt.
    ok = AppendBoard(out, count) && ok;
  }
  // All N boards were non-zero, so no NUL was written.
  return false;
}

}  // namespace

const std::vector<ConfigField>& ConfigFields() {
  // Built once on first use; C++ makes this static initialization thread-safe.
  static const std::vector<ConfigField> fields = BuildFields();
  return fields;
}

std::size_t ConfigFieldCount() {
  return kFieldCount;
}

std::size_t ConfigFieldIndex(const std::string& key) {
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  // An unknown key gives the table size, which equals kFieldCount.
  return fields.size();
}

std::string FieldText(const FirmConfig& cfg, std::size_t field) {
  // Number, radio and check fields all hold ints and are shown in decimal.
  if (ConfigFields()[field].kind == FieldKind::kText) return TextField(cfg, field);
  return std::to_string(NumberField(cfg, field));
}

int& NumberField(FirmConfig& cfg, std::size_t field) {
  return *NumberPtr(cfg, field);
}

int NumberField(const FirmConfig& cfg, std::size_t field) {
  return *NumberPtr(const_cast<FirmConfig&>(cfg), field);
}

std::string& TextField(FirmConfig& cfg, std::size_t field) {
  return *TextPtr(cfg, field);
}

const std::string& TextField(const FirmConfig& cfg, std::size_t field) {
  return *TextPtr(const_cast<FirmConfig&>(cfg), field);
}

std::uint32_t HexTextValue(const std::string& text) {
  std::uint32_t v = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    // Reading stops at the first non-hex character: "1Az" gives 0x1A, and "" gives 0.
    if (digit < 0) break;
    v = v * 16 + static_cast<std::uint32_t>(digit);
  }
  return v;
}

std::string HexText(std::int32_t value) {
  char buf[16];
  // The cast makes a negative value print as its 32-bit pattern, for example -1 gives "ffffffff".
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(value));
  return buf;
}

int XLampTotal(const FirmConfig& cfg) {
  int sum = 0;
  for (int b : cfg.XBoard) sum += b;
  return sum;
}

int YLampTotal(const FirmConfig& cfg) {
  int sum = 0;
  for (int b : cfg.YBoard) sum += b;
  return sum;
}

std::optional<std::vector<std::uint8_t>> EncodeBoardLayout(const FirmConfig& cfg,
                                                           bool extendedLayout) {
  std::vector<std::uint8_t> out;
  bool ok = true;
  const bool endedByZero = AppendList(out, cfg.XBoard, ok);
  // The last board the frame has is the sixteenth with the extended layout, else the twelfth. For
  // example, with a short layout and boards 1..12 non-zero and the 13th 0, AppendList has already
  // written the NUL at the 13th.
  const int last = cfg.XBoard[(extendedLayout ? kXBoardCount : kShortXBoardCount) - 1];
  // A list that a 0 ended has its NUL already; a second one would hide the Y list.
  if (!endedByZero && last != 0) out.push_back(0);
  // Whether Y ended on a 0 is ignored: eight non-zero Y boards end the text without a NUL.
  AppendList(out, cfg.YBoard, ok);
  if (!ok) return std::nullopt;
  return out;
}

std::size_t LayoutSendSize(bool extendedLayout) {
  return extendedLayout ? kLayoutBufferSize : kShortLayoutSize;
}

int QueryConfigSupport(CTouchDevice& dev, int& support) {
  Report reply;
  const int r = Send(dev, BuildRequest(kAppTarget, kGroupSystem, kSubConfigSupport), reply);
  // Support is 0 after a link failure as well as when the AA 55 mark is missing.
  support = r == kOk && reply[6] == 0xAA && reply[7] == 0x55 ? reply[5] : 0;
  return r;
}

int ReadPointCount(CTouchDevice& dev, int& count) {
  Report reply;
  const int r = Send(dev, BuildRequest(kAppTarget, kGroupSystem, kSubReadPoints), reply);
  if (r != kOk) return r;
  // The echo must be 0x82 and the four-byte marker present; otherwise count is left untouched.
  if (reply[2] != 0x80 + kSubReadPoints || !HasDoubleMarker(reply)) return kPointCountNotAccepted;
  count = reply[5];
  return kOk;
}

int WritePointCount(CTouchDevice& dev, int count, int& frameMax) {
  // One byte on the wire: a larger count must not arrive as its low byte.
  if (count <= 0 || count > 0xFF) return kPointCountNotAccepted;
  Report request = BuildRequest(kAppTarget, kGroupSystem, kSubWritePoints);
  request[5] = static_cast<std::uint8_t>(count);
  Report reply;
  const int r = Send(dev, request, reply);
  if (r != kOk) return r;
  // Without the echo and the marker, the frame's reply byte 5 is taken as its maximum count.
  if (reply[2] == 0x80 + kSubWritePoints && HasDoubleMarker(reply)) return kOk;
  frameMax = reply[5];
  return kPointCountNotAccepted;
}

int WriteModelTextChecked(CTouchDevice& dev, const std::string& utf8) {
  Report reply;
  return RequestDone(dev, BuildWriteModelText(Utf8ToUtf16(utf8)), reply);
}

int WriteBoardLayout(CTouchDevice& dev, int xTotal, int yTotal,
                     const std::vector<std::uint8_t>& layout, std::size_t sendSize) {
  // The limit is checked before building the request; for example, a 21-byte text with a short
  // layout (20) is refused and nothing is sent.
  if (sendSize > kLayoutBufferSize || layout.size() > sendSize) return ERR_LAYOUT_TOO_LONG;
  Report request = BuildRequest(kAppTarget, kGroupIdentity, kSubWriteLayout);
  // Bytes 5-6 hold the X total and 7-8 the Y total, both little-endian, and the layout follows
  // from byte 9.
  PutLe16(request, 5, xTotal);
  PutLe16(request, 7, yTotal);
  for (std::size_t i = 0; i < layout.size(); ++i) request[kLayoutAt + i] = layout[i];
  return SendWrite(dev, request, ERR_LAMPS_OUT_OF_RANGE);
}

int WriteEdgeSettings(CTouchDevice& dev, const FirmConfig& cfg) {
  Report request = BuildRequest(kAppTarget, kGroupSystem, kSubWriteEdge);
  // Bytes 5..10 take one byte each, and the cast keeps only the low byte; the 16-bit corners
  // follow at 11..18.
  const int bytes[] = {cfg.XCutStart, cfg.XCutEnd, cfg.YCutStart,
                       cfg.YCutEnd,   cfg.XMang,   cfg.YMang};
  for (std::size_t i = 0; i < std::size(bytes); ++i) {
    request[5 + i] = static_cast<std::uint8_t>(bytes[i]);
  }
  PutLe16(request, 11, cfg.XCornerStart);
  PutLe16(request, 13, cfg.XCornerEnd);
  PutLe16(request, 15, cfg.YCornerStart);
  PutLe16(request, 17, cfg.YCornerEnd);
  return SendWrite(dev, request, ERR_CUT_OUT_OF_RANGE);
}

}  // namespace ostrel
