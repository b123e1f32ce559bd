// Waiting for a frame that was told to restart: it leaves the bus (the link drops its handle),
// spends its boot loader's window, and comes back with its application. What is read after the
// wait is the restarted frame's, not the old application's last answers.
#pragma once

#include <chrono>
#include <cstdint>

namespace ostrel {

class CTouchDevice;

struct RestartWait {
  // How long the frame may take to leave the bus; one that stays is read as it is.
  std::chrono::milliseconds gone{3000};
  // How long after that its application may take to answer again.
  std::chrono::milliseconds back{20000};
};

// The link's drop count before the restart was sent; 0 once the frame's application answers
// the configuration support query with support, else the last query's link error (or
// ERR_NO_REPLY for an answer without support).
int WaitForRestartedFrame(CTouchDevice& dev, std::uint64_t dropsBefore,
                          const RestartWait& wait = {});

}  // namespace ostrel
