/*
 * Waits in two phases. First it waits up to wait.gone, checking every 20 ms, for the link's drop
 * count to move, then up to wait.back, every 100 ms, for the query to report support. A frame that
 * never drops is queried anyway.
 */
#include "config/restart_wait.h"

#include <thread>

#include "config/firm_config.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel {

int WaitForRestartedFrame(CTouchDevice& dev, std::uint64_t dropsBefore, const RestartWait& wait) {
  using Clock = std::chrono::steady_clock;
  const auto sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
  const auto goneBy = Clock::now() + wait.gone;
  while (dev.Link().Counters().drops == dropsBefore && Clock::now() < goneBy) {
    sleep(std::chrono::milliseconds(20));
  }
  const auto backBy = Clock::now() + wait.back;
  int r = ERR_NO_REPLY;
  for (;;) {
    int support = 0;
    r = QueryConfigSupport(dev, support);
    if (r == kOk && support != 0) return kOk;
    if (r == kOk) r = ERR_NO_REPLY;
    if (Clock::now() >= backBy) return r;
    sleep(std::chrono::milliseconds(100));
  }
}

}  // namespace ostrel
