// The served-frame protocol on a Unix SOCK_SEQPACKET socket. Each connection is one plug-in
// of the frame. The server first sends one text line
//   hid vendor=0x1101 product=0x0001 release=0x4401 path=NAME
// and after it every message, either way, is exactly one 64-byte report. Messages of another
// size are ignored. The server closes the connection to unplug the frame.
#pragma once

#include <optional>
#include <string>

#include "transport/hid_transport.h"

namespace ostrel {

// The hello line for an entry (path without spaces), without a trailing newline.
std::string FormatHelloLine(const HidDeviceEntry& entry);

// Parses a hello line (a trailing newline is allowed); nullopt when it is not one.
std::optional<HidDeviceEntry> ParseHelloLine(const std::string& line);

}  // namespace ostrel
