// A transport that sees one device node only, for "--frame hid:PATH": the rest of the system
// is hidden, so the search for a frame cannot wander to another device.
#pragma once

#include <memory>
#include <string>

#include "transport/hid_transport.h"

namespace ostrel {

std::shared_ptr<HidTransport> MakeSinglePathTransport(std::shared_ptr<HidTransport> inner,
                                                      std::string path);

}  // namespace ostrel
