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
// A setting the frame answered "not done" (status 0x02).
inline constexpr int ERR_REFUSED = 43;

// Boot loader
inline constexpr int ERR_FW_OPEN = 60;
inline constexpr int ERR_FW_SIZE = 61;
inline constexpr int ERR_FW_REJECTED = 62;
inline constexpr int ERR_FW_CORRUPT = 63;
inline constexpr int ERR_FW_OTHER_LOADER = 64;

// A short English name of a code for logs and the command line ("no reply", ...).
const char* ErrorName(int code);

}  // namespace ostrel
