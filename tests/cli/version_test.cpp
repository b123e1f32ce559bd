// Both programs say the one version that CMake's project() gives.
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "cli_fixture.h"
#include "ostrel_version.h"
#include "support/test_paths.h"

namespace ostrel::clitest {
namespace {

// Gets the version by matching "project(ostrel VERSION" in the top CMakeLists.txt; "project(ostrel
// VERSION 1.4.2" gives "1.4.2", and an unreadable file or an unmatched line gives "".
std::string ProjectVersion() {
  std::ifstream in(ostrel::testing::SourcePath("/CMakeLists.txt"));
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch m;
  return std::regex_search(text, m, std::regex(R"(project\(ostrel VERSION ([0-9.]+))")) ? m[1].str()
                                                                                        : "";
}

TEST_F(CliTest, BothProgramsSayTheProjectsVersion) {
  const std::string version = ProjectVersion();
  // An empty version means the project() line was not found, so the test stops before comparing
  // against nothing.
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version, kVersion);
  const ChildResult r = Ostrel({"--version"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.out, "ostrel " + version + "\n");

  const std::string desktop = ostrel::testing::BinaryPath("/ostrel-test");
  // Skipping ends the test here, after the command-line tool's checks have already run.
  if (::access(desktop.c_str(), X_OK) != 0) GTEST_SKIP() << "the desktop tool is not built";
  const ChildResult d = RunChild({desktop, "--version"}, Env(), kChildLimit);
  EXPECT_EQ(d.exitCode, 0) << Show(d);
  EXPECT_EQ(d.out, "ostrel-test " + version + "\n");
}

}  // namespace
}  // namespace ostrel::clitest
