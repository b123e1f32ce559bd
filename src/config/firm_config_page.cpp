/*
 * Drives the firmware configuration page through its host and the device link. LoadConfigFromFrame
 * asks the frame whether it supports the configuration, reads each group of values into one
 * FirmConfig, and marks the fields of failed reads in the state's unread list. WriteConfigToFrame
 * takes the controls through Pull, sends the values the frame may refuse first, and gathers every
 * other failed step in a ConfigWriteResult. OnExport and OnLoadFile move the state's FirmConfig to
 * and from a FirmCfg file. After a load, or after a value is put back, host_.PushControls makes
 * the window show s_ again.
 */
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
#include "platform/ui_text.h"

namespace ostrel {

namespace {

// Stands for a radio value that no radio shows: FormFromConfig puts it in the form, and a write
// sends no Rotation, UARTMode or CALMode that holds it.
constexpr int kNoRadio = -1;

// Marks every field whose key starts with one of `keys`.
void MarkUnread(std::vector<bool>& unread, std::initializer_list<const char*> keys) {
  // rfind(key, 0) == 0 is a prefix test, so "XBoard" marks every field whose key starts with it;
  // `unread` is walked by ConfigFields() index, so it needs one entry per field.
  for (std::size_t i = 0; i < unread.size(); ++i) {
    for (const char* key : keys) {
      if (ConfigFields()[i].key.rfind(key, 0) == 0) unread[i] = true;
    }
  }
}

}  // namespace

ConfigForm FirmConfigPage::FormFromConfig(const FirmConfig& cfg) {
  const std::vector<ConfigField>& fields = ConfigFields();
  ConfigForm form(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ConfigField& f = fields[i];
    // A radio value outside [min, max] becomes -1, so no radio is selected; with min 0 and max 3,
    // a stored 5 turns into "-1".
    if (f.kind == FieldKind::kRadio) {
      const int v = NumberField(cfg, i);
      form[i] = std::to_string(v >= f.min && v <= f.max ? v : kNoRadio);
    } else if (f.kind == FieldKind::kCheck) {
      // Any nonzero number shows as a ticked "1".
      form[i] = NumberField(cfg, i) != 0 ? "1" : "0";
    } else {
      form[i] = FieldText(cfg, i);
    }
  }
  return form;
}

FormPull FirmConfigPage::PullForm(const ConfigForm& form, FirmConfig& cfg, bool pointCount) {
  // The refused field's rule goes into the prompt; cfg is assigned only when the check finds
  // nothing, so after a refusal every value stays as it was.
  if (const std::optional<ConfigProblem> problem = CheckConfigForm(form, pointCount)) {
    return {false, *problem, TrFormat(OSTREL_TR("ostrel", "Please enter %1."), {problem->rule})};
  }
  cfg = ConfigFromForm(form);
  return {};
}

std::string FirmConfigPage::FailureText(const std::vector<ConfigStepFailure>& failed) {
  return TrFormat(OSTREL_TR("ostrel", "Not everything was written to the device:%1"),
                  {StepFailureLines(failed)});
}

bool FirmConfigPage::Pull(bool pointCount, ConfigWriteResult* result) {
  // The controls are read again on every call, and s_.cfg changes only when every value passes; a
  // refusal shows a warning and focuses the refused field, and it is recorded as kInvalidEntry
  // when a result is given.
  const FormPull p = PullForm(host_.ReadControls(), s_.cfg, pointCount);
  if (!p.ok) {
    if (result != nullptr) {
      result->stop = ConfigWriteStop::kInvalidEntry;
      result->problem = p.problem;
    }
    host_.ShowMessage(p.message, kConfigCaptionEnglish, ConfigMessageIcon::kWarning);
    host_.FocusField(p.problem.field);
  }
  return p.ok;
}

int FirmConfigPage::LoadConfigFromFrame() {
  int support = 0;
  // supportQuery_ is kept even when nothing loads, so ConfigUnavailableText can tell a frame that
  // gave no answer from one without a configuration; returning 0 here leaves the state and
  // loadFailures_ as they were.
  supportQuery_ = QueryConfigSupport(device_, support);
  if (supportQuery_ != kOk || support == 0) return 0;

  loadFailures_.clear();
  std::vector<bool> unread(ConfigFieldCount(), false);
  // A read that failed or was refused leaves its fields unread: counted, never shown as values.
  const auto note = [&](const char* step, int code, std::initializer_list<const char*> keys) {
    // A step that NoteStep does not pass leaves all of its keys marked unread.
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
  // When the count cannot be read, it comes from the identity's text (atoi gives 0 for text that
  // is not a number) and the page stops sending counts; a refusal is no read failure, so PointNO
  // is only marked when the identity itself failed.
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
  // Copies only as many boards as both sides hold; any other board keeps its FirmConfig default.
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
  // The first four characters are the VID and the last four the PID: "1A2B3C4D" gives "1A2B" and
  // "3C4D", and text shorter than four gives the whole text to both.
  c.VID = ids.substr(0, 4);
  c.PID = ids.size() >= 4 ? ids.substr(ids.size() - 4) : ids;

  note("rotation", GetRotation(device_, c.Rotation), {"Rotation"});
  note("reverse", GetReverse(device_, c.ReseverMode), {"ReseverMode"});

  TwoPointCal two;
  note("2-point calibration", ReadTwoPointCal(device_, two), {"CalX1", "CalY1", "CalX2", "CalY2"});
  // These fields are filled from `two` even when the read failed; they are then marked unread, so
  // the values are never taken as the frame's.
  c.CalX1 = HexText(two.x1);
  c.CalY1 = HexText(two.y1);
  c.CalX2 = HexText(two.x2);
  c.CalY2 = HexText(two.y2);

  note("UART mode", GetUartMode(device_, c.UARTMode), {"UARTMode"});
  int mode = 0;
  note("calibration method", GetCalMode(device_, mode), {"CALMode"});
  // The frame counts calibration modes one higher than CALMode; a frame mode of 1 shows as 0, and
  // the write adds the 1 back.
  c.CALMode = mode - 1;

  NinePointCal nine;
  note("9-point calibration", ReadNinePointCal(device_, nine), {"Cal9"});
  for (std::size_t k = 0; k < nine.points.size(); ++k) {
    // Point k fills Cal9[2k] and Cal9[2k+1], so point 2 is in Cal9[4] and Cal9[5].
    c.Cal9[2 * k] = HexText(nine.points[k].x);
    c.Cal9[2 * k + 1] = HexText(nine.points[k].y);
  }

  // The whole state is replaced together, and fileName is cleared because the values now come from
  // the frame; the controls are pushed before the warning box opens.
  s_.info = info;
  s_.cfg = c;
  s_.unread = std::move(unread);
  s_.pointCountEnabled = pointsEnabled;
  s_.extendedBoardsShown = info.extendedLayout;
  s_.fileName.clear();
  host_.PushControls();
  if (!loadFailures_.empty()) {
    host_.ShowMessage(Tr(kNotEverythingRead) + StepFailureLines(loadFailures_), kConfigCaption,
                      ConfigMessageIcon::kWarning);
  }
  return support;
}

// Records only codes other than kOk, so each step's result can be passed straight in.
void FirmConfigPage::Fail(ConfigWriteResult& result, const char* step, int code) {
  if (code != kOk) result.failed.push_back({step, code});
}

// Gets `result` by value and returns it with `stop` set; any steps that already failed are listed
// in a second box after the reason.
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
  // Kept from before Pull replaces s_.cfg, so a refused count can be put back in the controls.
  const int shownPoints = s_.cfg.PointNO;
  if (!Pull(s_.pointCountEnabled, &result)) return result;
  FirmConfig& c = s_.cfg;

  // Everything that can be told without the frame is told before anything is sent.
  const auto layout = EncodeBoardLayout(c, s_.info.extendedLayout);
  // The encoding uses the state's layout form, but the limit comes from the device's current info;
  // a missing encoding is reported as needing 0 bytes.
  const std::size_t sendSize = LayoutSendSize(device_.Info().extendedLayout);
  if (!layout || layout->size() > sendSize) {
    const int needed = layout ? static_cast<int>(layout->size()) : 0;
    return Stop(result, ConfigWriteStop::kLayoutTooLong,
                TrFormat(OSTREL_TR("ostrel",
                                   "The board layout needs %1 bytes; the device takes "
                                   "%2. Boards of 64, 32, 48, 56, 24 or 40 lamps take "
                                   "one byte, others two."),
                         {std::to_string(needed), std::to_string(sendSize)}),
                kConfigCaption);
  }

  // The values the frame may refuse go first, so that a refusal leaves the rest unchanged.
  if (s_.pointCountEnabled) {
    // Stays -1 unless the frame names a maximum when it refuses.
    int frameMax = -1;
    const int r = WritePointCount(device_, c.PointNO, frameMax);
    if (r == kPointCountNotAccepted) {
      // Only the frame knows its maximum; it says it when it refuses a count.
      const std::string text =
          frameMax > 0 ? TrFormat(OSTREL_TR("ostrel", "Touch points out of range:%1 -%2"),
                                  {"1", std::to_string(frameMax)})
                       : TrFormat(OSTREL_TR("ostrel",
                                            "Touch points out of range: the device refused %1 "
                                            "and gave no maximum"),
                                  {std::to_string(c.PointNO)});
      // Puts back the count shown before the write and pushes it, so the controls do not keep a
      // value the frame refused.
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

  // The touch points are already written when this or the edge step stops the write; other
  // failures are recorded and the write goes on.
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

  Fail(result, "device name", WriteModelTextChecked(device_, c.DeviceName));
  Fail(result, "reverse", SetReverse(device_, c.ReseverMode));
  // A value no radio shows (a serial mode such as FCT) is the frame's own: it is kept, not
  // overwritten with -1.
  if (c.Rotation != kNoRadio) Fail(result, "rotation", SetRotation(device_, c.Rotation));
  if (c.UARTMode != kNoRadio) Fail(result, "UART mode", SetUartMode(device_, c.UARTMode));
  // Adds back the 1 that the load took away.
  if (c.CALMode != kNoRadio) Fail(result, "calibration method", SetCalMode(device_, c.CALMode + 1));

  TwoPointCal two;
  // Each hex text is read by HexTextValue and narrowed to a 32-bit value for the frame.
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

  // Only a kOk from the ids step restarts the frame; `restarted` is set whatever the restart
  // returns.
  const int ids = WriteUsbIdsChecked(device_, HexTextValue(c.VID), HexTextValue(c.PID));
  Fail(result, "USB ids", ids);
  // As the touch settings page: a frame that did not take the ids is not restarted. The frame
  // may restart before its reply leaves, so the restart's result says nothing.
  if (ids == kOk) {
    RestartFrame(device_);
    result.restarted = true;
  }

  // A single box lists every failed step once all of them have been sent.
  if (!result.failed.empty()) {
    host_.ShowMessage(FailureText(result.failed), kConfigCaption, ConfigMessageIcon::kError);
  }
  return result;
}

void FirmConfigPage::OnExport() {
  // A file would hold values the frame did not give as if it had.
  if (std::find(s_.unread.begin(), s_.unread.end(), true) != s_.unread.end()) {
    host_.ShowMessage(Tr(kNotEverythingRead) + StepFailureLines(loadFailures_) + "\n" +
                          Tr(OSTREL_TR("ostrel", "Nothing exported.")),
                      kConfigCaption, ConfigMessageIcon::kError);
    return;
  }
  // Pulled before the dialog, so a bad value is refused without asking for a path, and again after
  // it, so the file holds the controls' values when it is saved; the count is not checked because
  // an export sends nothing.
  if (!Pull(false, nullptr)) return;
  const std::string path = host_.AskSavePath(ProposedFirmCfgName(s_.cfg.DeviceName));
  if (path.empty()) return;
  if (!Pull(false, nullptr)) return;
  std::string error;
  if (!SaveFirmCfgFile(path, s_.cfg, error)) {
    host_.ShowMessage(error, kConfigCaption, ConfigMessageIcon::kError);
  }
}

void FirmConfigPage::OnLoadFile() {
  // browsing_ is set before the dialog and cleared after it, so a call made while the dialog is
  // open returns at once.
  if (browsing_) return;
  browsing_ = true;
  const std::string path = host_.AskOpenPath();
  if (!path.empty()) {
    // Loads into a copy, so a file that fails leaves s_.cfg and fileName as they were.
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

std::string ConfigUnavailableText(int supportQuery) {
  // Any result other than kOk means the frame did not answer, and the link's error name is shown;
  // otherwise it answered without a configuration.
  if (supportQuery != kOk) {
    return TrFormat(OSTREL_TR("ostrel",
                              "The frame did not answer the configuration query (%1). A "
                              "frame in its boot loader has no configuration: update "
                              "its firmware first."),
                    {ErrorName(supportQuery)});
  }
  return Tr(OSTREL_TR("ostrel", "This frame has no firmware configuration to show or change."));
}

}  // namespace ostrel
