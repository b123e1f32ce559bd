// Result codes of frame operations: 0 is success, everything else one of these.
#pragma once

namespace ostrel {

inline constexpr int kOk = 0;

// Link
inline constexpr int ERR_OTHER_TOOL = 37;
inline constexpr int ERR_WRITE = 38;
inline constexpr int ERR_NO_REPLY = 39;
inline constexpr int ERR_NO_DEVICE = 40;
inline constexpr int ERR_BUSY = 41;

// Device information
inline constexpr int ERR_BAD_REPLY = 42;
// A request the frame answered "not done" (status 0x02).
inline constexpr int ERR_REFUSED = 43;
// A reply came that no request of this program asked for: another program talks to the frame
// without the request lock, so no reply can be trusted to be this program's.
inline constexpr int ERR_OTHER_PROGRAM = 44;

// Boot loader
inline constexpr int ERR_FW_OPEN = 60;
inline constexpr int ERR_FW_SIZE = 61;
inline constexpr int ERR_FW_REJECTED = 62;
inline constexpr int ERR_FW_CORRUPT = 63;
inline constexpr int ERR_FW_OTHER_LOADER = 64;

// A short English name of a code for logs and the command line ("no reply", ...).
const char* ErrorName(int code);

}  // namespace ostrel
