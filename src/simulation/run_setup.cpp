#include "simulation/run_setup.h"

#include "link/errors.h"
#include "simulation/frame_ops.h"

namespace ostrel {

RunSetup PrepareRun(CTouchDevice& device, RunLayout& out) {
  RunSetup result;
  int r = QueryDeviceInfo(device, out.info);
  if (r == kOk) r = ReadScanOffsets(device, kScanX, out.xOffsets);
  if (r == kOk) r = ReadScanOffsets(device, kScanY, out.yOffsets);
  if (r != kOk) {
    result.status = RunSetupStatus::kDeviceFailed;
    result.linkError = r;
    result.message = std::string(kOpenDeviceFailedText) + " (" + ErrorName(r) + ")";
    return result;
  }
  if (!BeamModel::Build(XScanAxis(out.info, out.xOffsets), YScanAxis(out.info, out.yOffsets),
                        out.model, &result.message)) {
    result.status = RunSetupStatus::kLayoutRefused;
  }
  return result;
}

}  // namespace ostrel
