// The virtual frame with the link on it, its touch beats driven by the test, for runs of the
// simulation against the frame's raw scan output.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/touch_device.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel::testing {

inline vf::FrameProfile Profile(const std::string& name) {
  vf::FrameProfile p;
  EXPECT_TRUE(vf::BuiltInProfile(name, p)) << name;
  return p;
}

struct ScanRig {
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;

  explicit ScanRig(const std::string& profile = "large") {
    vf::FrameOptions options;
    options.manualTouchClock = true;
    frame = std::make_shared<vf::VirtualFrame>(Profile(profile), options);
    link =
        std::make_unique<CHidLink>(TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
    device = std::make_unique<CTouchDevice>(*link);
  }
  ~ScanRig() { link->Shutdown(); }

  // `n` beats of the frame's touch clock: n scanned frames while its raw output is on.
  void Beats(int n) { ASSERT_TRUE(frame->AdvanceTouchClock(n * vf::FrameOptions{}.touchPeriod)); }
};

// Waits for `done` on a state other threads change; the bound is only reached on failure.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ostrel::testing
