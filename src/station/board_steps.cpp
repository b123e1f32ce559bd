#include "station/board_steps.h"

#include "calibration/frame_ops.h"
#include "config/firm_config_page.h"
#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "transport/frame_selection.h"

namespace ostrel::station {

const char* StepName(StepKind kind) {
  switch (kind) {
    case StepKind::kProbe:
      return "detect";
    case StepKind::kIdentifyLoader:
    case StepKind::kIdentifyApp:
      return "identify";
    case StepKind::kEnterLoader:
      return "enter-loader";
    case StepKind::kSendHeader:
      return "header";
    case StepKind::kTransfer:
      return "transfer";
    case StepKind::kReadApp:
      return "boot";
    case StepKind::kWriteConfig:
    case StepKind::kReadConfig:
      return "config";
    case StepKind::kResetCalibration:
      return "calibration";
    case StepKind::kAutoTest:
      return "autotest";
  }
  return "?";
}

// Only the bus's listing: opening a device here would take it from under a request that
// another thread (the update page's own poll) has under way. Any node with the frame's command
// collection counts, since a station may meet boards whose USB ids were changed.
Presence BoardSteps::Look() {
  Presence seen = Presence::kNone;
  for (const HidDeviceEntry& e : SelectCandidates(device_.Link().Transport().Enumerate())) {
    if (e.productId == kBootLoaderProductId) return Presence::kLoader;
    seen = Presence::kApp;
  }
  return seen;
}

namespace {

// The configuration page without a window: its controls hold what the station writes.
class SilentPageHost : public FirmConfigPageHost {
 public:
  ConfigForm form;
  std::vector<std::string> boxes;
  ConfigForm ReadControls() override { return form; }
  void PushControls() override {}
  void ShowMessage(const std::string& text, const std::string&, ConfigMessageIcon) override {
    boxes.push_back(text);
  }
  std::string AskSavePath(const std::string&) override { return {}; }
  std::string AskOpenPath() override { return {}; }
};

std::string Failures(const std::vector<ConfigStepFailure>& failed) {
  std::string out;
  for (const ConfigStepFailure& f : failed) {
    out += (out.empty() ? "" : ", ") + f.step + " (" + ErrorName(f.code) + " " +
           std::to_string(f.code) + ")";
  }
  return out;
}

// A board that just arrived may still find the link on the handle of the one before it, which
// fails the first write; the link drops that handle, and the next try opens the new board.
template <class F>
int FreshTry(F request) {
  int r = kOk;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = request();
    if (r != ERR_WRITE && r != ERR_NO_DEVICE) break;
  }
  return r;
}

}  // namespace

void BoardSteps::WriteConfig(StepOutcome& out) {
  SilentPageHost host;
  FirmConfigPage page(device_, host);
  if (page.LoadConfigFromFrame() == 0) {
    out.code = page.SupportQueryResult();
    out.detail = out.code != kOk ? std::string("no answer to the configuration support query")
                                 : std::string("the frame has no firmware configuration");
    return;
  }
  // As `ostrel config import`: values the frame did not give do not stop the write.
  host.form = FirmConfigPage::FormFromConfig(*config_);
  const ConfigWriteResult result = page.WriteConfigToFrame();
  if (result.Written()) return;
  if (result.stop != ConfigWriteStop::kNone) {
    out.detail =
        "the write stopped" + (host.boxes.empty() ? std::string() : ": " + host.boxes.front());
  } else {
    out.detail = "not written: " + Failures(result.failed);
  }
}

void BoardSteps::ReadConfig(StepOutcome& out) {
  SilentPageHost host;
  FirmConfigPage page(device_, host);
  if (page.LoadConfigFromFrame() == 0) {
    out.code = page.SupportQueryResult() != kOk ? page.SupportQueryResult() : ERR_BAD_REPLY;
    out.detail = "the configuration could not be read back";
    return;
  }
  if (!page.LoadFailures().empty()) {
    out.detail = "could not read back " + Failures(page.LoadFailures());
    return;
  }
  // The device name is the frame's model, not something the write sets.
  const FirmConfig& back = page.State().cfg;
  for (std::size_t i = 0; i < ConfigFieldCount(); ++i) {
    if (ConfigFields()[i].key == "DeviceName") continue;
    const std::string got = FieldText(back, i), want = FieldText(*config_, i);
    if (got != want) {
      out.detail += (out.detail.empty() ? "read back " : ", ") + ConfigFields()[i].key + " " + got +
                    ", expected " + want;
    }
  }
}

StepOutcome BoardSteps::Run(const StepRequest& request, const std::atomic<bool>& cancel) {
  StepOutcome out;
  out.kind = request.kind;
  switch (request.kind) {
    case StepKind::kProbe:
      out.presence = Look();
      break;
    case StepKind::kIdentifyLoader:
      out.presence = Presence::kLoader;
      out.code = FreshTry([&] { return loader_.ReadLoaderIdentity(); });
      if (out.code == kOk) loader_.TakeIdentity(out.loader);
      break;
    case StepKind::kIdentifyApp:
      out.presence = Presence::kApp;
      out.code = FreshTry([&] { return QueryDeviceInfo(device_, out.info); });
      break;
    case StepKind::kEnterLoader:
      out.code = RestartFrame(device_);
      break;
    case StepKind::kSendHeader:
      out.code = loader_.SendImageHeader(imagePath_);
      break;
    case StepKind::kTransfer:
      out.code = loader_.SendImage(imagePath_, request.blockDelayMs);
      out.blocksSent = loader_.BlocksSent();
      out.blockCount = loader_.BlockCount();
      break;
    case StepKind::kReadApp:
      out.presence = Look();
      if (out.presence == Presence::kApp) out.code = QueryDeviceInfo(device_, out.info);
      break;
    case StepKind::kWriteConfig:
      WriteConfig(out);
      break;
    case StepKind::kReadConfig:
      ReadConfig(out);
      break;
    case StepKind::kResetCalibration:
      out.code = ResetCal(device_);
      break;
    case StepKind::kAutoTest:
      out.autotest = RunAutoTest(
          device_, std::chrono::steady_clock::now() + std::chrono::seconds(request.autoTestSeconds),
          request.autoTestSeconds, &cancel);
      out.code = out.autotest.linkError;
      break;
  }
  return out;
}

}  // namespace ostrel::station
