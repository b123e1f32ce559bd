/*
 * Maps a result code to a short English name for logs and the command line. A switch covers the
 * named link, device and boot-loader codes plus four bare calibration and configuration codes.
 * Every path returns a string literal, so the pointer stays valid for the program's whole run.
 */
#include "link/errors.h"

namespace ostrel {

const char* ErrorName(int code) {
  switch (code) {
    case kOk:
      return "ok";
    case ERR_OTHER_TOOL:
      return "other tool running";
    case ERR_WRITE:
      return "write failed";
    case ERR_NO_REPLY:
      return "no reply";
    case ERR_NO_DEVICE:
      return "no device";
    case ERR_BUSY:
      return "busy";
    case ERR_BAD_REPLY:
      return "bad reply";
    case ERR_REFUSED:
      return "refused by the frame";
    case ERR_OTHER_PROGRAM:
      return "another program is talking to the frame";
    case ERR_FW_OPEN:
      return "cannot open firmware file";
    case ERR_FW_SIZE:
      return "firmware size does not fit the boot loader";
    case ERR_FW_REJECTED:
      return "firmware refused by the boot loader";
    case ERR_FW_CORRUPT:
      return "firmware file corrupt";
    case ERR_FW_OTHER_LOADER:
      return "unknown boot loader";
    // Codes of the calibration file and the firmware-configuration write, named here so that
    // every code the tool returns has a name.
    case 80:
      return "cannot open calibration file";
    case 82:
      return "bad calibration file";
    case 90:
      return "lamp totals out of range";
    case 91:
      return "cut lamps out of range";
    // Any code without a case lands here, negative numbers included, so callers never get a null
    // pointer.
    default:
      return "unknown error";
  }
}

}  // namespace ostrel
