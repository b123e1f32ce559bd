/*
 * Builds and sends the system-group requests that switch raw scan output and read an axis's scan
 * offsets. Byte 5 carries the mode or axis.
 */
#include "simulation/frame_ops.h"

#include <algorithm>

#include "link/commands.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

// A reply to the offsets request carries the sub-command with its high bit set in byte 2.
constexpr std::uint8_t kOffsetsDone = kSubScanOffsets + 0x80;
constexpr std::size_t kOffsetCountByte = 5;
constexpr std::size_t kFirstOffsetByte = 6;

}  // namespace

Report BuildRawScanOutput(int mode) {
  Report r = BuildRequest(kAppTarget, kGroupSystem, kSubRawScanOutput);
  r[5] = static_cast<std::uint8_t>(mode);
  return r;
}

Report BuildReadScanOffsets(int axis) {
  Report r = BuildRequest(kAppTarget, kGroupSystem, kSubScanOffsets);
  r[5] = static_cast<std::uint8_t>(axis);
  return r;
}

int SetRawScanOutput(CTouchDevice& dev, int mode) {
  Report reply{};
  return RequestDone(dev, BuildRawScanOutput(mode), reply);
}

int ReadScanOffsets(CTouchDevice& dev, int axis, std::vector<int>& offsets) {
  Report reply{};
  const int r = dev.Request(BuildReadScanOffsets(axis), reply, kCommandTimeoutMs);
  if (r != kOk) return r;
  if (reply[2] != kOffsetsDone) return ERR_NO_REPLY;
  // On any failure `offsets` is left untouched. The count is capped at kMaxScanOffsets.
  const int count = std::min<int>(reply[kOffsetCountByte], kMaxScanOffsets);
  offsets.clear();
  for (int i = 0; i < count; ++i) {
    // Each byte is read as signed, so 0xFE gives -2.
    offsets.push_back(
        static_cast<std::int8_t>(reply[kFirstOffsetByte + static_cast<std::size_t>(i)]));
  }
  return kOk;
}

}  // namespace ostrel
