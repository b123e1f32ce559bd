// A virtual frame with the link, device and boot-loader engine on it, for tests that run the
// tool's operations against the emulated frame. Restarts take milliseconds, not seconds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/boot_loader.h"
#include "link/touch_device.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel::testing {

inline vf::FrameOptions QuickFrameOptions() {
  vf::FrameOptions o;
  o.timings.loaderAppear = std::chrono::milliseconds(20);
  o.timings.appAppear = std::chrono::milliseconds(20);
  o.timings.loaderWindow = std::chrono::milliseconds(3000);
  return o;
}

// The boot loader that a restart brings up waits for an image for as long as a test on a
// loaded machine may need to get there.
inline vf::FrameOptions PatientLoaderOptions() {
  vf::FrameOptions o = QuickFrameOptions();
  o.timings.loaderWindow = std::chrono::minutes(2);
  return o;
}

inline vf::FrameProfile NamedProfile(const std::string& name) {
  vf::FrameProfile profile;
  EXPECT_TRUE(vf::BuiltInProfile(name, profile)) << name;
  return profile;
}

struct VirtualRig {
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
  std::unique_ptr<CBootLoader> loader;

  explicit VirtualRig(const vf::FrameProfile& profile,
                      const vf::FrameOptions& options = QuickFrameOptions())
      : frame(std::make_shared<vf::VirtualFrame>(profile, options)),
        link(std::make_unique<CHidLink>(
            TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)))),
        device(std::make_unique<CTouchDevice>(*link)),
        loader(std::make_unique<CBootLoader>(*link)) {}
  explicit VirtualRig(const std::string& profileName = "4401")
      : VirtualRig(NamedProfile(profileName)) {}
};

}  // namespace ostrel::testing
