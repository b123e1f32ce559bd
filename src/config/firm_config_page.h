// FirmConfigPage: the firmware configuration page without its window. It fills a FirmConfig
// from the frame, writes it back in one go, exports it to a FirmCfg file and loads one. The
// window hands it the controls' texts (one per field, in the fields' order) and shows what the
// state holds.
//
// A write checks every value first (CheckConfigForm, and that the board layout fits the frame)
// and sends nothing when one does not fit. It then sends the three values the frame may refuse
// (touch points, lamps, cut lamps) before any other and stops at a refusal; every other failed
// step is passed over so that the rest is still written, and the result lists it, so a partly
// written configuration is never taken as written. The frame is restarted to take the new
// values only when it took the USB ids.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "config/firm_config.h"
#include "config/firm_config_check.h"
#include "config/step_failure.h"
#include "link/device_info.h"
#include "platform/ui_text.h"

namespace ostrel {

class CTouchDevice;

enum class ConfigMessageIcon { kWarning, kError };

inline constexpr const char* kConfigCaption = OSTREL_TR("ostrel", "固件配置");
inline constexpr const char* kConfigCaptionEnglish = OSTREL_TR("ostrel", "Firmware configuration");
inline constexpr const char* kMsgLampsOutOfRange = OSTREL_TR("ostrel", "灯管数量超出范围");
inline constexpr const char* kMsgCutOutOfRange = OSTREL_TR("ostrel", "屏蔽灯数量超出范围");

// What the page needs from its window.
class FirmConfigPageHost {
 public:
  virtual ~FirmConfigPageHost() = default;
  // The controls' values now.
  virtual ConfigForm ReadControls() = 0;
  // The state changed: show it again.
  virtual void PushControls() = 0;
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           ConfigMessageIcon icon) = 0;
  // The save-file dialog (title and filter "FirmCfg", *.ini, overwrite prompt) with this
  // proposed name; the chosen path, empty when cancelled.
  virtual std::string AskSavePath(const std::string& proposedName) = 0;
  // The open-file dialog (title and filter "FirmCfg", *.ini); empty when cancelled.
  virtual std::string AskOpenPath() = 0;
  // Puts the input focus on a field's control after its value was refused.
  virtual void FocusField(std::size_t /*field*/) {}
};

enum class ConfigWriteStop {
  kNone,             // every step was sent
  kInvalidEntry,     // a value is not one its field takes (`problem`); nothing sent
  kLayoutTooLong,    // the board layout does not fit what the frame takes; nothing sent
  kPointCount,       // the frame refused the touch points, or they could not be sent
  kLampsOutOfRange,  // the frame refused the lamp totals (90)
  kCutOutOfRange,    // the frame refused the cut lamps (91)
};

struct ConfigWriteResult {
  ConfigWriteStop stop = ConfigWriteStop::kNone;
  std::optional<ConfigProblem> problem;  // with kInvalidEntry
  // Every step that was sent and failed, in the order sent.
  std::vector<ConfigStepFailure> failed;
  // The frame was told to restart and take the values: it took the USB ids.
  bool restarted = false;

  bool Written() const { return stop == ConfigWriteStop::kNone && failed.empty(); }
};

struct FirmConfigPageState {
  FirmConfig cfg;
  DeviceInfo info;
  bool pointCountEnabled = true;
  bool extendedBoardsShown = false;  // the edits of XBoard13..XBoard16
  std::string fileName;              // the last file loaded
  // Per field of ConfigFields(): its read failed or was refused, so its value is not the
  // frame's. Empty before the first load and after a file was loaded.
  std::vector<bool> unread;

  bool Unread(std::size_t field) const { return field < unread.size() && unread[field]; }
};

// The result of checking and taking the controls' values.
struct FormPull {
  bool ok = true;
  ConfigProblem problem;  // the refused value
  std::string message;    // "Please enter an integer between 0 and 64." ...
};

class FirmConfigPage {
 public:
  FirmConfigPage(CTouchDevice& device, FirmConfigPageHost& host) : device_(device), host_(host) {}

  // Non-zero when the frame supports the configuration and the page was filled; 0 and nothing
  // changed otherwise. Reads that failed or were refused are listed in LoadFailures(), their
  // fields marked in State().unread, and shown in one box.
  int LoadConfigFromFrame();
  // "导入到设备".
  ConfigWriteResult WriteConfigToFrame();
  // "导出到文件"; refused, with the box, while any field is unread.
  void OnExport();
  // "浏览". A second press while its dialog is open does nothing.
  void OnLoadFile();

  const FirmConfigPageState& State() const { return s_; }
  const std::vector<ConfigStepFailure>& LoadFailures() const { return loadFailures_; }
  // The link's result of the last load's support query: a frame that gave no answer, or one
  // that answered without supporting the configuration.
  int SupportQueryResult() const { return supportQuery_; }

  // The controls' values for a record: radio values that no radio shows become -1.
  static ConfigForm FormFromConfig(const FirmConfig& cfg);
  // Takes the form's values into `cfg` when every one is one its field takes (CheckConfigForm;
  // `pointCount`: the touch points are sent); otherwise `cfg` keeps all its values.
  static FormPull PullForm(const ConfigForm& form, FirmConfig& cfg, bool pointCount = true);
  // The box text of a write whose steps failed.
  static std::string FailureText(const std::vector<ConfigStepFailure>& failed);

 private:
  // Takes the controls' values (`pointCount`: the touch points are to be sent); a refusal is
  // shown and, given `result`, noted in it.
  bool Pull(bool pointCount, ConfigWriteResult* result);
  void Fail(ConfigWriteResult& result, const char* step, int code);
  ConfigWriteResult Stop(ConfigWriteResult result, ConfigWriteStop stop, const std::string& text,
                         const char* caption);

  CTouchDevice& device_;
  FirmConfigPageHost& host_;
  FirmConfigPageState s_;
  std::vector<ConfigStepFailure> loadFailures_;
  int supportQuery_ = 0;
  bool browsing_ = false;
};

// Why "固件配置" opens nothing, from what the frame answered to the support query: it did not
// answer (as a frame in its boot loader does not), or it has no configuration.
std::string ConfigUnavailableText(int supportQuery);

}  // namespace ostrel
