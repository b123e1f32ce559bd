// The fixture of the command-line tests: a private temporary directory per test, with its own
// XDG_RUNTIME_DIR for the children (their lock files), and helpers that run the built programs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/machine_test_lock.h"
#include "support/test_paths.h"

namespace ostrel::clitest {

using std::chrono::milliseconds;
using std::chrono::seconds;

inline const std::string kOstrel = ostrel::testing::BinaryPath("/ostrel");
inline const std::string kMkImage = ostrel::testing::BinaryPath("/ostrel-mkimage");

// Enough for any single command on the virtual frame, sanitizer builds included.
inline constexpr milliseconds kChildLimit = seconds(30);

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the test's directory.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  const std::string& RuntimeDir() const { return runtimeDir_; }

  // The children's environment: XDG_RUNTIME_DIR is the test's own, OSTREL_FRAME and
  // OSTREL_CAPTURE are unset.
  std::vector<std::string> Env() const;

  ChildResult Ostrel(const std::vector<std::string>& args, milliseconds limit = kChildLimit);
  // Starts ostrel in the background; false (with a test failure) when it cannot start.
  bool StartOstrel(ChildProcess& child, const std::vector<std::string>& args);

  // Writes TMP/NAME with ostrel-mkimage; the path, or "" after a test failure.
  std::string MakeImage(const std::string& name, const std::vector<std::string>& options);

  // Starts `ostrel virtual-frame --listen SOCK --profile P` and waits until it serves.
  // Returns the socket path, or "" after a test failure.
  std::string StartServer(ChildProcess& server, const std::string& profile = "4401");

  // Tests that start a sibling tool make every frame-using ostrel on the machine stand aside,
  // so they run alone: they take the cross-process test lock exclusively, all others shared.
  bool exclusive_ = false;

 private:
  std::string dir_;
  std::string runtimeDir_;
  testing::MachineTestLock testLock_;
};

// The request lock file every program on the machine takes for the frame served at `socket`.
std::string FrameLockFile(const std::string& socket);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The first line that starts with `prefix` after leading blanks, or "".
std::string LineStarting(const std::string& text, const std::string& prefix);
// What the test output shows of a child, for failure messages.
std::string Show(const ChildResult& r);

}  // namespace ostrel::clitest
