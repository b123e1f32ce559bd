// The frame operations of one board at a station, each a blocking step that the front end runs
// off the engine's thread: look at the bus, identify, restart into the boot loader, send the
// image header and the image, read the application back, reset the calibration, the AutoTest.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "config/firm_config.h"
#include "diagnostics/auto_test.h"
#include "link/boot_loader.h"
#include "link/device_info.h"

namespace ostrel {
class CTouchDevice;
}

namespace ostrel::station {

enum class StepKind {
  kProbe,           // what is on the bus: nothing, a boot loader, the application
  kIdentifyLoader,  // the loader's version and release
  kIdentifyApp,     // DeviceInfo of the running application
  kEnterLoader,     // the application is asked to restart into its loader
  kSendHeader,      // the image checked against the loader and its header sent
  kTransfer,        // the image
  kReadApp,         // DeviceInfo once the application is on the bus again
  kWriteConfig,     // the product's firmware configuration written (the frame then restarts)
  kReadConfig,      // read back and compared with what was written
  kResetCalibration,
  kAutoTest,
};
const char* StepName(StepKind kind);

enum class Presence { kNone, kLoader, kApp };

struct StepRequest {
  StepKind kind = StepKind::kProbe;
  int blockDelayMs = 0;      // kTransfer
  int autoTestSeconds = 30;  // kAutoTest
};

struct StepOutcome {
  StepKind kind = StepKind::kProbe;
  int code = 0;  // 0, a link error, 60..64
  Presence presence = Presence::kNone;
  LoaderIdentity loader;
  DeviceInfo info;
  int blocksSent = 0;
  int blockCount = 0;
  AutoTestResult autotest;
  std::string detail;  // what a configuration step found wrong, "" when nothing
};

class BoardSteps {
 public:
  BoardSteps(CTouchDevice& device, CBootLoader& loader, std::string imagePath)
      : device_(device), loader_(loader), imagePath_(std::move(imagePath)) {}

  // The configuration every board gets (read from its file, checked, before the first board).
  void SetConfig(FirmConfig config) { config_ = std::move(config); }

  // Runs one step; `cancel` ends an AutoTest early.
  StepOutcome Run(const StepRequest& request, const std::atomic<bool>& cancel);

 private:
  Presence Look();
  void WriteConfig(StepOutcome& out);
  void ReadConfig(StepOutcome& out);

  CTouchDevice& device_;
  CBootLoader& loader_;
  std::string imagePath_;
  std::optional<FirmConfig> config_;
};

}  // namespace ostrel::station
