// The desktop program run as a process of its own, on the offscreen screen of the tests, with
// its runtime folder and home in `runtimeDir` so that copies in different tests do not meet;
// `environment` adds variables ("LANG=en_US.UTF-8").
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/child_process.h"
#include "support/machine_test_lock.h"
#include "support/test_paths.h"

namespace ostrel::testing {

inline clitest::ChildResult RunTool(const std::string& runtimeDir,
                                    const std::vector<std::string>& args,
                                    const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv = {ostrel::testing::BinaryPath("/ostrel-test")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {
      "XDG_RUNTIME_DIR=" + runtimeDir,
      "QT_QPA_PLATFORM=offscreen:configfile=" +
          ostrel::testing::SourcePath("/tests/ui/offscreen-screen.json"),
      "HOME=" + runtimeDir, "PATH=/usr/bin:/bin"};
  env.insert(env.end(), environment.begin(), environment.end());
  // A sibling tool another test starts would make the tool stand aside from its frame.
  MachineTestLock lock;
  std::string error;
  EXPECT_TRUE(lock.Take(false, &error)) << error;
  clitest::ChildProcess child;
  EXPECT_TRUE(child.Start(argv, env, &error)) << error;
  return child.Wait(std::chrono::seconds(60));
}

}  // namespace ostrel::testing
