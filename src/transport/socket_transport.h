// A frame served on a Unix SOCK_SEQPACKET socket (see socket_protocol.h): each connection is
// one plug-in of the frame, announced by a hello line, then 64-byte reports either way.
#pragma once

#include <memory>
#include <string>

#include "transport/hid_transport.h"

namespace ostrel {

// A client of the frame served at socket_path. Enumerate lists the served frame (none when
// nothing answers, and Problem() says why); Open takes the path from that entry.
std::shared_ptr<HidTransport> MakeSocketTransport(const std::string& socket_path);

// Empty when `path` fits a Unix socket address; else why not, as one line naming the path.
std::string SocketPathProblem(const std::string& path);

}  // namespace ostrel
