// Real frames on USB HID through hidapi (hidraw backend). Byte 0 of a report travels as
// hidapi's report-id byte, so a 64-byte report goes out and comes in unchanged.
#pragma once

#include <memory>

#include "transport/hid_transport.h"

namespace ostrel {

// Every HID device the system lists, one entry per collection, as hidapi gives them.
std::shared_ptr<HidTransport> MakeHidapiTransport();

}  // namespace ostrel
