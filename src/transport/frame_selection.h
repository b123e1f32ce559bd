// Which enumerated device nodes are worth opening when looking for a frame: the boot loader
// on any collection, otherwise only a node that carries the frame's command collection.
#pragma once

#include <vector>

#include "transport/hid_transport.h"

namespace ostrel {

inline constexpr std::uint16_t kBootLoaderProductId = 0xFFFF;
// The frame's own vendor, accepted without a probe.
inline constexpr std::uint16_t kFrameVendorId = 0x1101;

// One entry per distinct path worth opening, in the order the paths were first listed. Each
// carries the path's ids and release and the usage page/usage of the collection it was
// chosen for. Vendor and probe checks are left to the caller.
std::vector<HidDeviceEntry> SelectCandidates(const std::vector<HidDeviceEntry>& all);

}  // namespace ostrel
