/*
 * Reads the device information and then the X and Y scan offsets, stops at the first step that
 * fails, and builds the beam model only when all three were read.
 */
#include "simulation/run_setup.h"

#include "link/errors.h"
#include "platform/ui_text.h"
#include "simulation/frame_ops.h"

namespace ostrel {

RunSetup PrepareRun(CTouchDevice& device, RunLayout& out) {
  RunSetup result;
  const char* step = nullptr;
  int r = QueryDeviceInfo(device, out.info);
  if (r != kOk) {
    step = OSTREL_TR("ostrel", "the frame did not give its device information");
    result.noFrame = true;
  }
  // Each step runs only while r is still kOk, so step and r describe the first failure.
  if (r == kOk && (r = ReadScanOffsets(device, kScanX, out.xOffsets)) != kOk) {
    step = OSTREL_TR("ostrel", "the frame did not give its X scan offsets");
  }
  if (r == kOk && (r = ReadScanOffsets(device, kScanY, out.yOffsets)) != kOk) {
    step = OSTREL_TR("ostrel", "the frame did not give its Y scan offsets");
  }
  if (r != kOk) {
    result.status = RunSetupStatus::kDeviceFailed;
    result.linkError = r;
    result.reason = Tr(step) + ": " + ErrorName(r) + " (" + std::to_string(r) + ")";
    result.message = std::string(kOpenDeviceFailedText) + "\n" + result.reason;
    return result;
  }
  if (!BeamModel::Build(XScanAxis(out.info, out.xOffsets), YScanAxis(out.info, out.yOffsets),
                        out.model, &result.reason)) {
    // A refused layout leaves linkError at 0, and the reason also serves as the message.
    result.status = RunSetupStatus::kLayoutRefused;
    result.message = result.reason;
  }
  return result;
}

}  // namespace ostrel
