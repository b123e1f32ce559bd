// config: the frame's firmware configuration as the configuration page reads it, exported to
// a FirmCfg file and imported from one, written to the frame as the page writes it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "config/firm_config.h"
#include "config/firm_config_file.h"
#include "config/firm_config_page.h"
#include "config/restart_wait.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;

// The page's window on the command line: the "controls" hold what the page pushed, the file
// dialogs answer with the command's file, and the boxes are kept for the command to report.
class CliHost : public FirmConfigPageHost {
 public:
  struct Box {
    std::string text;
    bool afterSaveDialog = false;
  };

  const FirmConfigPage* page = nullptr;
  std::string savePath;
  std::string openPath;
  std::vector<Box> boxes;
  std::optional<std::size_t> refusedField;

  ConfigForm ReadControls() override { return form_; }
  void PushControls() override { form_ = FirmConfigPage::FormFromConfig(page->State().cfg); }
  void ShowMessage(const std::string& text, const std::string&, ConfigMessageIcon) override {
    boxes.push_back({text, askedSave_});
  }
  std::string AskSavePath(const std::string&) override {
    askedSave_ = true;
    return savePath;
  }
  std::string AskOpenPath() override { return openPath; }
  void FocusField(std::size_t field) override { refusedField = field; }

 private:
  ConfigForm form_;
  bool askedSave_ = false;
};

// The page on the process-wide device, with its host.
struct Page {
  CliHost host;
  FirmConfigPage page{*GetTouchDevice(), host};
  Page() { host.page = &page; }
};

std::string FieldKey(std::optional<std::size_t> field) {
  return field && *field < ConfigFieldCount() ? ConfigFields()[*field].key : "a value";
}

// Loads the frame's configuration into the page: the frame's support value, or 0, said on
// standard error (and as JSON when asked), when no frame answered or the frame has no
// configuration.
int LoadFromFrame(Page& p, bool asJson) {
  if (const int support = p.page.LoadConfigFromFrame(); support != 0) {
    p.host.boxes.clear();  // the reads that failed are reported from LoadFailures()
    return support;
  }
  const int r = p.page.SupportQueryResult();
  if (r != kOk) {
    if (asJson) PrintJson(json{{"connected", false}, {"error", r}});
    FailNoFrame(r);
  } else {
    if (asJson) PrintJson(json{{"connected", true}, {"supported", false}});
    Fail("the frame has no firmware configuration");
  }
  return 0;
}

void ReportUnread(const FirmConfigPage& page) {
  for (const ConfigStepFailure& f : page.LoadFailures()) {
    Fail("not read from the frame: " + f.step + ": " + Describe(f.code));
  }
}

// What a value means, where the number alone does not say it.
std::string Meaning(const FirmConfigPageState& s, std::size_t field) {
  const ConfigField& f = ConfigFields()[field];
  const int v = f.kind == FieldKind::kText ? 0 : NumberField(s.cfg, field);
  if (f.key == "PointNO" && !s.pointCountEnabled) {
    return "the frame's own count; it takes no other";
  }
  if (f.key.rfind("XBoard", 0) == 0 && std::stoi(f.key.substr(6)) > 12 && !s.extendedBoardsShown) {
    return "this frame has twelve X boards";
  }
  if (f.kind == FieldKind::kCheck) return v != 0 ? "on" : "off";
  if (f.kind != FieldKind::kRadio) return "";
  if (v < f.min || v > f.max) return "no choice of the page: exported as -1, not written";
  if (f.key == "Rotation") return std::to_string(v * 90) + "°";
  if (f.key == "UARTMode") return v == 0 ? "OFF" : v == 1 ? "43 Byte" : "67 Byte";
  return v == 0 ? "2P" : "9P";  // CALMode
}

// A field whose read failed is null: no value is shown that the frame did not give.
json ConfigJson(const FirmConfigPageState& s) {
  json out = json::object();
  for (std::size_t i = 0; i < ConfigFieldCount(); ++i) {
    const ConfigField& f = ConfigFields()[i];
    if (s.Unread(i)) {
      out[f.key] = nullptr;
    } else if (f.kind == FieldKind::kText) {
      out[f.key] = TextField(s.cfg, i);
    } else {
      out[f.key] = NumberField(s.cfg, i);
    }
  }
  return out;
}

int ShowConfig(bool asJson) {
  Page p;
  const int support = LoadFromFrame(p, asJson);
  if (support == 0) return kExitFailed;
  const FirmConfigPageState& s = p.page.State();
  const std::vector<ConfigStepFailure>& unread = p.page.LoadFailures();
  if (asJson) {
    json failures = json::array();
    for (const ConfigStepFailure& f : unread) {
      failures.push_back({{"step", f.step}, {"error", Describe(f.code)}, {"code", f.code}});
    }
    PrintJson(
        json{{"connected", true},
             {"supported", true},
             {"support", support},
             {"pointCountWritable",
              s.Unread(ConfigFieldIndex("PointNO")) ? json(nullptr) : json(s.pointCountEnabled)},
             {"extendedLayout",
              s.Unread(ConfigFieldIndex("XBoard1")) ? json(nullptr) : json(s.extendedBoardsShown)},
             {"config", ConfigJson(s)},
             {"unread", failures}});
  } else {
    std::printf("Firmware configuration\n");
    for (std::size_t i = 0; i < ConfigFieldCount(); ++i) {
      if (s.Unread(i)) {
        std::printf("  %-13s (not read)\n", ConfigFields()[i].key.c_str());
        continue;
      }
      const std::string meaning = Meaning(s, i);
      std::printf("  %-13s %s%s\n", ConfigFields()[i].key.c_str(),
                  Printable(FieldText(s.cfg, i)).c_str(),
                  meaning.empty() ? "" : (" (" + meaning + ")").c_str());
    }
  }
  ReportUnread(p.page);
  return unread.empty() ? kExitOk : kExitFailed;
}

int ExportConfig(const std::string& file) {
  // The page takes an empty path for a cancelled dialog; here it is a missing argument.
  if (file.empty()) {
    Fail("config export: no file name given");
    return kExitUsage;
  }
  Page p;
  if (LoadFromFrame(p, false) == 0) return kExitFailed;
  if (!p.page.LoadFailures().empty()) {
    ReportUnread(p.page);
    Fail("nothing exported: the file would hold values the frame did not give");
    return kExitFailed;
  }
  std::string path = file;
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    path = (std::filesystem::path(file) /
            (ProposedFirmCfgName(p.page.State().cfg.DeviceName) + ".ini"))
               .string();
  }
  p.host.savePath = path;
  p.page.OnExport();
  if (!p.host.boxes.empty()) {
    const CliHost::Box& box = p.host.boxes.front();
    if (box.afterSaveDialog) {
      Fail(box.text);  // the file could not be written
      return kExitUsage;
    }
    Fail("nothing exported: the frame's " + FieldKey(p.host.refusedField) +
         " is outside what the page takes: " + box.text);
    return kExitFailed;
  }
  std::printf("exported to %s\n", Printable(path).c_str());
  return kExitOk;
}

const char* StopWhat(ConfigWriteStop stop) {
  switch (stop) {
    case ConfigWriteStop::kPointCount:
      return "the frame refused the touch points";
    case ConfigWriteStop::kLampsOutOfRange:
      return "the frame refused the board layout";
    case ConfigWriteStop::kCutOutOfRange:
      return "the frame refused the edge settings";
    default:
      return "the write stopped";
  }
}

// After the restart: the frame is back and holds every value written, or the values it does not
// hold are named.
int CheckFrameHolds(const std::string& file, const FirmConfig& written, bool pointCount,
                    std::uint64_t dropsBefore) {
  if (const int r = WaitForRestartedFrame(*GetTouchDevice(), dropsBefore); r != kOk) {
    Fail("the frame did not come back after its restart: " + Describe(r) + "; " + file +
         " was written, but what the frame holds is not known");
    return kExitFailed;
  }
  Page now;
  if (now.page.LoadConfigFromFrame() == 0 || !now.page.LoadFailures().empty()) {
    ReportUnread(now.page);
    Fail("the frame came back after its restart but could not be read back: what it holds of " +
         file + " is not known");
    return kExitFailed;
  }
  const FirmConfig& held = now.page.State().cfg;
  const std::vector<std::size_t> missed = FieldsNotHeld(written, held, pointCount);
  for (std::size_t i : missed) {
    Fail("the frame did not take " + ConfigFields()[i].key + "=" +
         Printable(FieldText(written, i)) + " (it holds " + Printable(FieldText(held, i)) + ")");
  }
  if (!missed.empty()) return kExitFailed;
  std::printf("%s written to the frame, which restarted and holds it\n", Printable(file).c_str());
  return kExitOk;
}

int ImportConfig(const std::string& file) {
  // A file that cannot be used ends the command before the frame is asked anything.
  FirmConfig fromFile;
  std::string error;
  if (!LoadFirmCfgFile(file, fromFile, error)) {
    Fail(error);
    return kExitUsage;
  }
  Page p;
  if (LoadFromFrame(p, false) == 0) return kExitFailed;
  // As on the page, values the frame did not give do not stop the write: the file's are sent.
  ReportUnread(p.page);
  p.host.openPath = file;
  p.page.OnLoadFile();
  if (!p.host.boxes.empty()) {
    Fail(p.host.boxes.front().text);
    return kExitUsage;
  }

  const std::uint64_t dropsBefore = GetTouchDevice()->Link().Counters().drops;
  const ConfigWriteResult result = p.page.WriteConfigToFrame();
  const std::string failureBox = FirmConfigPage::FailureText(result.failed);
  std::string stopText;
  for (const CliHost::Box& box : p.host.boxes) {
    if (box.text != failureBox) {
      stopText = box.text;
      break;
    }
  }
  // Values this frame cannot be given make the file a bad one: nothing was sent.
  if (result.stop == ConfigWriteStop::kInvalidEntry && result.problem) {
    Fail(file + ": " + Printable(ProblemText(*result.problem)) + "; nothing was written");
    return kExitUsage;
  }
  if (result.stop == ConfigWriteStop::kLayoutTooLong) {
    Fail(file + ": " + stopText + " Nothing was written.");
    return kExitUsage;
  }
  if (result.stop != ConfigWriteStop::kNone && !stopText.empty()) {
    Fail(std::string(StopWhat(result.stop)) + ": " + stopText);
  }
  for (const ConfigStepFailure& f : result.failed) {
    Fail("not written: " + f.step + ": " + Describe(f.code));
  }
  if (result.stop != ConfigWriteStop::kNone) {
    Fail(
        "the write stopped there: the steps before it reached the frame, none after it, and the "
        "frame was not restarted");
    return kExitFailed;
  }
  if (!result.failed.empty()) {
    Fail(result.restarted
             ? "everything else was written, and the frame restarts"
             : "everything else was written; the frame was not restarted, so it takes the new "
               "values at its next start");
    return kExitFailed;
  }
  return CheckFrameHolds(file, p.page.State().cfg, p.page.State().pointCountEnabled, dropsBefore);
}

struct ConfigOptions {
  bool asJson = false;
  std::string file;
};

}  // namespace

void AddConfigCommands(CommandLine& line) {
  auto o = std::make_shared<ConfigOptions>();
  CLI::App* config = line.Add(nullptr, "config", "config [--json]",
                              "the frame's firmware configuration as its page reads it");
  config->add_flag("--json", o->asJson, "print as JSON");
  line.Runs(config, Needs::kFrame, [o] { return ShowConfig(o->asJson); });

  const auto fileCommand = [&](const char* name, const char* synopsis, const char* summary,
                               const char* fileHelp, int (*run)(const std::string&)) {
    CLI::App* cmd = line.Add(config, name, synopsis, summary);
    line.Completes(cmd->add_option("FILE", o->file, fileHelp)->type_name("")->required(),
                   Files("*.ini"));
    line.Runs(cmd, Needs::kFrame, [o, run, name] {
      if (o->asJson) {
        Fail(std::string("--json is for showing the configuration, not with ") + name);
        return kExitUsage;
      }
      return run(o->file);
    });
  };
  fileCommand("export", "config export FILE",
              "save the frame's firmware configuration as a FirmCfg file",
              "the FirmCfg file to write (in a folder: FirmCfg_NAME.ini)", ExportConfig);
  fileCommand("import", "config import FILE",
              "write a FirmCfg file to the frame, which then restarts", "the FirmCfg file to read",
              ImportConfig);
}

}  // namespace ostrel::cli
