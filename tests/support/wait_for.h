// Waiting for a state that other threads bring about (the link's reader, the virtual frame's
// scheduler), instead of sleeping for a time that a loaded machine may overrun.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ostrel::testing {

// Generous: reached only when something is wrong, also under sanitizers on a busy machine.
inline constexpr std::chrono::milliseconds kStatePatience{20000};

// Checks `done` every millisecond until it holds or `limit` passed; says whether it holds.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = kStatePatience) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ostrel::testing
