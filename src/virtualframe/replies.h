// The application's reply to a request: its first two bytes echoed, then a status byte, which
// is the request's own byte 2 with 0x80 set when the frame has done it.
#pragma once

#include <cstdint>

#include "transport/report.h"

namespace ostrel::vf {

inline constexpr std::uint8_t kDone = 0x80;

inline Report Reply(const Report& request, std::uint8_t status) {
  Report r{};
  r[0] = request[0];
  r[1] = request[1];
  r[2] = status;
  return r;
}

inline Report Done(const Report& request) {
  return Reply(request, static_cast<std::uint8_t>(request[2] + kDone));
}

}  // namespace ostrel::vf
