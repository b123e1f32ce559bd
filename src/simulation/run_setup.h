// The start of a simulation run: the frame's information and both scan-offset lists, then
// the beam model built from them.
#pragma once

#include <string>
#include <vector>

#include "link/device_info.h"
#include "platform/ui_text.h"
#include "simulation/beam_model.h"

namespace ostrel {

class CTouchDevice;

inline constexpr const char* kOpenDeviceFailedText = OSTREL_TR("ostrel", "打开设备失败！");
inline constexpr const char* kCreateFileFailedText = OSTREL_TR("ostrel", "创建文件失败！！！");

struct RunLayout {
  DeviceInfo info;
  std::vector<int> xOffsets;
  std::vector<int> yOffsets;
  BeamModel model;
};

enum class RunSetupStatus {
  kReady,
  kDeviceFailed,   // the information or an offset list could not be read: linkError
  kLayoutRefused,  // the layout cannot be modelled: message
};

struct RunSetup {
  RunSetupStatus status = RunSetupStatus::kReady;
  int linkError = 0;
  // What failed, in English: "the frame did not give its Y scan offsets: no reply (39)", or
  // the refusal of the layout.
  std::string reason;
  // For a box: kOpenDeviceFailedText and the reason on a line of its own, or the refusal.
  std::string message;
  // Not even the device information came: most likely no frame answered.
  bool noFrame = false;
};

RunSetup PrepareRun(CTouchDevice& device, RunLayout& out);

}  // namespace ostrel
