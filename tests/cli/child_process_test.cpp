// The child runner the command-line tests stand on: both streams apart, the exit status, and
// a hang that ends at the time limit instead of blocking the run.
#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

namespace ostrel::clitest {
namespace {

using std::chrono::milliseconds;

TEST(ChildProcess, KeepsStreamsApartAndReportsTheExitStatus) {
  const ChildResult r = RunChild({"/bin/sh", "-c", "echo out; echo err >&2; echo $X; exit 3"},
                                 EnvironmentWith({}, {"X=given"}), milliseconds(10000));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, "out\ngiven\n");
  EXPECT_EQ(r.err, "err\n");
}

// More output than a pipe holds must not stall the child.
TEST(ChildProcess, ReadsMoreThanAPipeHolds) {
  const ChildResult r = RunChild({"/bin/sh", "-c", "head -c 1000000 /dev/zero"},
                                 EnvironmentWith({}, {}), milliseconds(10000));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.size(), 1000000u);
}

TEST(ChildProcess, KillsAChildThatOutlivesItsLimit) {
  const ChildResult r = RunChild({"/bin/sleep", "30"}, EnvironmentWith({}, {}), milliseconds(300));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.exitCode, -1);
  EXPECT_EQ(r.signal, SIGKILL);
}

TEST(ChildProcess, DropsNamedVariables) {
  const ChildResult r = RunChild({"/bin/sh", "-c", "echo \"[${XDG_RUNTIME_DIR-unset}]\""},
                                 EnvironmentWith({"XDG_RUNTIME_DIR"}, {}), milliseconds(10000));
  EXPECT_EQ(r.out, "[unset]\n");
}

TEST(ChildProcess, ProgramThatCannotStartIsReported) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({"/nonexistent/program"}, {}, &error));
  EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
}

}  // namespace
}  // namespace ostrel::clitest
