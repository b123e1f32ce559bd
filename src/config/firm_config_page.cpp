#include "config/firm_config_page.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "calibration/frame_ops.h"
#include "config/firm_config_file.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

constexpr const char* kMsgInteger = "Please enter an integer.";
constexpr int kNoRadio = -1;

// Marks every field whose key starts with one of `keys`.
void MarkUnread(std::vector<bool>& unread, std::initializer_list<const char*> keys) {
  for (std::size_t i = 0; i < unread.size(); ++i) {
    for (const char* key : keys) {
      if (ConfigFields()[i].key.rfind(key, 0) == 0) unread[i] = true;
    }
  }
}

std::size_t CharacterCount(const std::string& utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// A whole decimal integer, as a number edit holds it; spaces around it are allowed.
bool ParseInteger(const std::string& text, int& value) {
  std::size_t from = text.find_first_not_of(" \t");
  std::size_t to = text.find_last_not_of(" \t");
  if (from == std::string::npos) return false;
  const char* first = text.data() + from;
  const char* last = text.data() + to + 1;
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// 1 to 4 hexadecimal digits, and not FFFF, the boot loader's product id.
bool IsConfigUsbId(const std::string& text) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return HexTextValue(text) != 0xFFFF;
}

std::string Format(const char* format, int a, int b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

ConfigForm FirmConfigPage::FormFromConfig(const FirmConfig& cfg) {
  const std::vector<ConfigField>& fields = ConfigFields();
  ConfigForm form(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& f = fields[i];
    if (f.kind == FieldKind::kRadio) {
      const int v = NumberField(cfg, i);
      form[i] = std::to_string(v >= f.min && v <= f.max ? v : kNoRadio);
    } else if (f.kind == FieldKind::kCheck) {
      form[i] = NumberField(cfg, i) != 0 ? "1" : "0";
    } else {
      form[i] = FieldText(cfg, i);
    }
  }
  return form;
}

FormPull FirmConfigPage::PullForm(const ConfigForm& form, FirmConfig& cfg) {
  const std::vector<ConfigField>& fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size() && i < form.size(); ++i) {
    const ConfigField& f = fields[i];
    const std::string& v = form[i];
    if (f.kind == FieldKind::kText) {
      if (CharacterCount(v) > static_cast<std::size_t>(f.max)) {
        return {false, i, Format("Please enter no more than %d characters.", f.max, 0)};
      }
      TextField(cfg, i) = v;
      continue;
    }
    int n = 0;
    if (!ParseInteger(v, n)) return {false, i, kMsgInteger};
    if (f.kind == FieldKind::kNumber && f.limited && (n < f.min || n > f.max)) {
      return {false, i, Format("Please enter an integer between %d and %d.", f.min, f.max)};
    }
    if (f.kind == FieldKind::kCheck) n = n != 0 ? 1 : 0;
    if (f.kind == FieldKind::kRadio && (n < f.min || n > f.max)) n = kNoRadio;
    NumberField(cfg, i) = n;
  }
  return {};
}

std::string FirmConfigPage::FailureText(const std::vector<ConfigStepFailure>& failed) {
  return "Not everything was written to the device:" + StepFailureLines(failed);
}

bool FirmConfigPage::Pull() {
  const FormPull p = PullForm(host_.ReadControls(), s_.cfg);
  if (!p.ok) {
    host_.ShowMessage(p.message, kConfigCaptionEnglish, ConfigMessageIcon::kWarning);
    host_.FocusField(p.field);
  }
  return p.ok;
}

int FirmConfigPage::LoadConfigFromFrame() {
  int support = 0;
  supportQuery_ = QueryConfigSupport(device_, support);
  if (supportQuery_ != kOk || support == 0) return 0;

  loadFailures_.clear();
  std::vector<bool> unread(ConfigFieldCount(), false);
  // A read that failed or was refused leaves its fields unread: counted, never shown as values.
  const auto note = [&](const char* step, int code, std::initializer_list<const char*> keys) {
    if (!NoteStep(loadFailures_, step, code)) MarkUnread(unread, keys);
  };

  DeviceInfo info;
  const int infoResult = QueryDeviceInfo(device_, info);
  note("device information", infoResult,
       {"DeviceName", "XBoard", "YBoard", "XCorner", "YCorner", "XCut", "YCut", "XMang", "YMang",
        "VID", "PID"});
  FirmConfig c;
  c.DeviceName = info.modelText;

  bool pointsEnabled = true;
  const int points = ReadPointCount(device_, c.PointNO);
  if (points != kOk) {
    // A frame that does not take point counts has its own, which the identity gives.
    pointsEnabled = false;
    c.PointNO = std::atoi(info.maxPointsText.c_str());
    if (points != kPointCountNotAccepted) {
      note("touch points", points, {"PointNO"});
    } else if (infoResult != kOk) {
      MarkUnread(unread, {"PointNO"});
    }
  }
  for (std::size_t i = 0; i < c.XBoard.size() && i < info.xBoards.size(); ++i) {
    c.XBoard[i] = info.xBoards[i];
  }
  for (std::size_t i = 0; i < c.YBoard.size() && i < info.yBoards.size(); ++i) {
    c.YBoard[i] = info.yBoards[i];
  }
  c.XCornerStart = info.XCornerStart;
  c.XCornerEnd = info.XCornerEnd;
  c.YCornerStart = info.YCornerStart;
  c.YCornerEnd = info.YCornerEnd;
  c.XCutStart = info.XCutStart;
  c.XCutEnd = info.XCutEnd;
  c.YCutStart = info.YCutStart;
  c.YCutEnd = info.YCutEnd;
  c.XMang = info.XMang;
  c.YMang = info.YMang;
  const std::string& ids = info.vidPidText;
  c.VID = ids.substr(0, 4);
  c.PID = ids.size() >= 4 ? ids.substr(ids.size() - 4) : ids;

  note("rotation", GetRotation(device_, c.Rotation), {"Rotation"});
  note("reverse", GetReverse(device_, c.ReseverMode), {"ReseverMode"});

  TwoPointCal two;
  note("2-point calibration", ReadTwoPointCal(device_, two), {"CalX1", "CalY1", "CalX2", "CalY2"});
  c.CalX1 = HexText(two.x1);
  c.CalY1 = HexText(two.y1);
  c.CalX2 = HexText(two.x2);
  c.CalY2 = HexText(two.y2);

  note("UART mode", GetUartMode(device_, c.UARTMode), {"UARTMode"});
  int mode = 0;
  note("calibration method", GetCalMode(device_, mode), {"CALMode"});
  c.CALMode = mode - 1;

  NinePointCal nine;
  note("9-point calibration", ReadNinePointCal(device_, nine), {"Cal9"});
  for (std::size_t k = 0; k < nine.points.size(); ++k) {
    c.Cal9[2 * k] = HexText(nine.points[k].x);
    c.Cal9[2 * k + 1] = HexText(nine.points[k].y);
  }

  s_.info = info;
  s_.cfg = c;
  s_.unread = std::move(unread);
  s_.pointCountEnabled = pointsEnabled;
  s_.extendedBoardsShown = info.extendedLayout;
  s_.fileName.clear();
  host_.PushControls();
  if (!loadFailures_.empty()) {
    host_.ShowMessage(kNotEverythingRead + StepFailureLines(loadFailures_), kConfigCaption,
                      ConfigMessageIcon::kWarning);
  }
  return support;
}

void FirmConfigPage::Fail(ConfigWriteResult& result, const char* step, int code) {
  if (code != kOk) result.failed.push_back({step, code});
}

ConfigWriteResult FirmConfigPage::Stop(ConfigWriteResult result, ConfigWriteStop stop,
                                       const std::string& text, const char* caption) {
  result.stop = stop;
  host_.ShowMessage(text, caption, ConfigMessageIcon::kError);
  if (!result.failed.empty()) {
    host_.ShowMessage(FailureText(result.failed), kConfigCaption, ConfigMessageIcon::kError);
  }
  return result;
}

ConfigWriteResult FirmConfigPage::WriteConfigToFrame() {
  ConfigWriteResult result;
  const int shownPoints = s_.cfg.PointNO;
  if (!Pull()) {
    result.stop = ConfigWriteStop::kInvalidEntry;
    return result;
  }
  FirmConfig& c = s_.cfg;
  // An empty or foreign id would be sent as 0 and leave a frame that is hard to find again.
  if (!IsConfigUsbId(c.VID)) {
    return Stop(result, ConfigWriteStop::kBadUsbId, "VID ERROR", kConfigCaption);
  }
  if (!IsConfigUsbId(c.PID)) {
    return Stop(result, ConfigWriteStop::kBadUsbId, "PID ERROR", kConfigCaption);
  }

  Fail(result, "device name", WriteModelTextChecked(device_, c.DeviceName));

  if (s_.pointCountEnabled) {
    int frameMax = -1;
    const int r = WritePointCount(device_, c.PointNO, frameMax);
    if (r == kPointCountNotAccepted) {
      const std::string text =
          Format("Touch points out of range:%d -%d", 1, frameMax >= 0 ? frameMax : c.PointNO);
      c.PointNO = shownPoints;
      host_.PushControls();
      return Stop(result, ConfigWriteStop::kPointCount, text, kConfigCaptionEnglish);
    }
    if (r != kOk) {
      // Not a refusal: the frame did not answer, which the range message would hide.
      Fail(result, "touch points", r);
      result.stop = ConfigWriteStop::kPointCount;
      host_.ShowMessage(FailureText(result.failed), kConfigCaption, ConfigMessageIcon::kError);
      return result;
    }
  }

  const auto layout = EncodeBoardLayout(c, s_.info.extendedLayout);
  const std::size_t sendSize = LayoutSendSize(device_.Info().extendedLayout);
  if (!layout || layout->size() > sendSize) {
    const int needed = layout ? static_cast<int>(layout->size()) : 0;
    return Stop(result, ConfigWriteStop::kLayoutTooLong,
                Format("The board layout needs %d bytes; the device takes %d. Boards of 64, 32, "
                       "48, 56, 24 or 40 lamps take one byte, others two.",
                       needed, static_cast<int>(sendSize)),
                kConfigCaption);
  }
  const int layoutResult =
      WriteBoardLayout(device_, XLampTotal(c), YLampTotal(c), *layout, sendSize);
  if (layoutResult == ERR_LAMPS_OUT_OF_RANGE) {
    return Stop(result, ConfigWriteStop::kLampsOutOfRange, kMsgLampsOutOfRange, kConfigCaption);
  }
  Fail(result, "board layout", layoutResult);

  const int edgeResult = WriteEdgeSettings(device_, c);
  if (edgeResult == ERR_CUT_OUT_OF_RANGE) {
    return Stop(result, ConfigWriteStop::kCutOutOfRange, kMsgCutOutOfRange, kConfigCaption);
  }
  Fail(result, "edge settings", edgeResult);

  Fail(result, "reverse", SetReverse(device_, c.ReseverMode));
  // A value no radio shows (a serial mode such as FCT) is the frame's own: it is kept, not
  // overwritten with -1.
  if (c.Rotation != kNoRadio) Fail(result, "rotation", SetRotation(device_, c.Rotation));
  if (c.UARTMode != kNoRadio) Fail(result, "UART mode", SetUartMode(device_, c.UARTMode));
  if (c.CALMode != kNoRadio) Fail(result, "calibration method", SetCalMode(device_, c.CALMode + 1));

  TwoPointCal two;
  two.x1 = static_cast<std::int32_t>(HexTextValue(c.CalX1));
  two.y1 = static_cast<std::int32_t>(HexTextValue(c.CalY1));
  two.x2 = static_cast<std::int32_t>(HexTextValue(c.CalX2));
  two.y2 = static_cast<std::int32_t>(HexTextValue(c.CalY2));
  Fail(result, "2-point calibration", CommitTwoPointCal(device_, two));

  NinePointCal nine;
  for (std::size_t k = 0; k < nine.points.size(); ++k) {
    nine.points[k].x = static_cast<std::int32_t>(HexTextValue(c.Cal9[2 * k]));
    nine.points[k].y = static_cast<std::int32_t>(HexTextValue(c.Cal9[2 * k + 1]));
  }
  Fail(result, "9-point calibration", CommitNinePointCal(device_, nine));

  Fail(result, "USB ids", WriteUsbIdsChecked(device_, HexTextValue(c.VID), HexTextValue(c.PID)));
  // The frame may restart before its reply leaves, so the restart's result says nothing.
  RestartFrame(device_);

  if (!result.failed.empty()) {
    host_.ShowMessage(FailureText(result.failed), kConfigCaption, ConfigMessageIcon::kError);
  }
  return result;
}

void FirmConfigPage::OnExport() {
  // A file would hold values the frame did not give as if it had.
  if (std::find(s_.unread.begin(), s_.unread.end(), true) != s_.unread.end()) {
    host_.ShowMessage(kNotEverythingRead + StepFailureLines(loadFailures_) + "\nNothing exported.",
                      kConfigCaption, ConfigMessageIcon::kError);
    return;
  }
  if (!Pull()) return;
  const std::string path = host_.AskSavePath(ProposedFirmCfgName(s_.cfg.DeviceName));
  if (path.empty()) return;
  if (!Pull()) return;
  std::string error;
  if (!SaveFirmCfgFile(path, s_.cfg, error)) {
    host_.ShowMessage(error, kConfigCaption, ConfigMessageIcon::kError);
  }
}

void FirmConfigPage::OnLoadFile() {
  if (browsing_) return;
  browsing_ = true;
  const std::string path = host_.AskOpenPath();
  if (!path.empty()) {
    FirmConfig loaded = s_.cfg;
    std::string error;
    if (LoadFirmCfgFile(path, loaded, error)) {
      s_.fileName = path;
      s_.cfg = loaded;
      host_.PushControls();
    } else {
      host_.ShowMessage(error, kConfigCaption, ConfigMessageIcon::kError);
    }
  }
  browsing_ = false;
}

}  // namespace ostrel
