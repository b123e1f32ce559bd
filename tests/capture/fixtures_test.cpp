// The fixture captures of the virtual frame under tests/capture/fixtures replay with the output
// they were recorded with: a change in what the tool sends, or in what it makes of the frame's
// answers, shows here at once. fixtures/record.sh records them again after an intended change.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "capture_checks.h"
#include "cli/cli_fixture.h"
#include "support/test_paths.h"

namespace ostrel::clitest {
namespace {

const std::string kFixtures = ostrel::testing::SourcePath("/tests/capture/fixtures/");

struct Fixture {
  std::string name;
  std::vector<std::string> args;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  std::ifstream list(kFixtures + "commands.txt");
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Fixture f;
    words >> f.name;
    for (std::string w; words >> w;) f.args.push_back(w);
    out.push_back(f);
  }
  return out;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FixtureTest : public CliTest {};

TEST_F(FixtureTest, EveryFixtureReplaysWithItsRecordedOutput) {
  const std::vector<Fixture> fixtures = Fixtures();
  ASSERT_GE(fixtures.size(), 8u) << kFixtures << "commands.txt";
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string capture = kFixtures + f.name + ".pcap";
    capture::testing::CheckWithTshark(capture);
    std::vector<std::string> args = {"--frame", "replay:" + capture};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const ChildResult r = Ostrel(args);
    EXPECT_EQ(r.exitCode, 0) << Show(r)
                             << "\nif the change is intended: tests/capture/fixtures/record.sh";
    EXPECT_EQ(r.out, Contents(kFixtures + f.name + ".out"));
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace ostrel::clitest
