// The manual pages cover what the programs take: every command of the command line's table
// with its options and arguments, the environment, the virtual frame's profiles; and they
// render without a warning from man.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/desktop_options.h"
#include "app/frame_option.h"
#include "cli/cli.h"
#include "cli/command_tree.h"
#include "cli_fixture.h"
#include "support/test_paths.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::clitest {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of one "# SECTION" of a scdoc page.
std::string Section(const std::string& page, const std::string& name) {
  const std::size_t at = page.find("\n# " + name + "\n");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 4;
  return page.substr(from, page.find("\n# ", from) - from);
}

// The entries of a list of terms: each line that starts with "*" at the left margin opens one,
// which runs until the next. Keyed by the entry's first line.
std::map<std::string, std::string> Entries(const std::string& section) {
  std::map<std::string, std::string> out;
  std::string head;
  for (const std::string& line : Lines(section)) {
    if (line.starts_with("*")) {
      head = line;
      out[head] = line;
    } else if (!head.empty()) {
      out[head] += "\n" + line;
    }
  }
  return out;
}

// scdoc writes a literal "_" or "*" as "\_" or "\*".
std::string Scdoc(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(([_*]))"), R"(\$1)");
}

class ManualPageTest : public CliTest {
 protected:
  const std::string page_ = ReadAll(ostrel::testing::SourcePath("/packaging/ostrel.1.scd"));
};

// A command named by more words is found under its own head ("*firmware check* _FILE_"),
// never under a shorter one's ("*firmware*").
TEST_F(ManualPageTest, EveryCommandAndOptionOfTheCommandLineIsDescribed) {
  ASSERT_FALSE(page_.empty());
  cli::CommandLine line;
  cli::AddCommands(line);
  const auto entries = Entries(Section(page_, "COMMANDS"));
  const std::string options = Section(page_, "OPTIONS");
  for (const cli::CommandSpec& c : cli::DescribeCommands(line)) {
    std::string text;  // the command's entry, or the tool's options
    if (c.path.empty()) {
      text = options;
    } else {
      for (const auto& [head, entry] : entries) {
        if (head.starts_with("*" + c.path + "*")) text = entry;
      }
      if (text.empty() && !c.subcommands.empty()) {
        // A group without a use of its own: its commands have the entries.
        for (const std::string& sub : c.subcommands) {
          EXPECT_TRUE(std::any_of(
              entries.begin(), entries.end(),
              [&](const auto& e) { return e.first.starts_with("*" + c.path + " " + sub + "*"); }))
              << "no entry for " << c.path << " " << sub;
        }
        continue;
      }
      if (text.empty()) {
        ADD_FAILURE() << "no entry \"*" << c.path << "*\" in COMMANDS";
        continue;
      }
    }
    const std::string head = text.substr(0, text.find('\n'));
    for (const cli::OptionSpec& o : c.options) {
      for (const std::string& name : o.names) {
        // -h and --help of each command are said once, among the tool's options.
        if ((name == "-h" || name == "--help") && !c.path.empty()) continue;
        EXPECT_NE(text.find("*" + name + "*"), std::string::npos)
            << (c.path.empty() ? "ostrel" : c.path) << ": " << name;
      }
    }
    for (const cli::ArgumentSpec& a : c.arguments) {
      bool named = head.find("_" + a.name + "_") != std::string::npos;
      if (!named && !a.value.words.empty()) {
        named = true;
        for (const std::string& w : a.value.words) {
          named = named && head.find("*" + w + "*") != std::string::npos;
        }
      }
      EXPECT_TRUE(named) << c.path << ": argument " << a.name << " in " << head;
    }
  }
}

TEST_F(ManualPageTest, EnvironmentAndProfilesAreDescribed) {
  const std::string environment = Section(page_, "ENVIRONMENT");
  for (const char* name : {kFrameEnvironmentVariable, kFingersEnvironmentVariable}) {
    EXPECT_NE(environment.find("*" + Scdoc(name) + "*"), std::string::npos) << name;
  }
  const std::string options = Section(page_, "OPTIONS");
  for (const std::string& profile : vf::BuiltInProfileNames()) {
    EXPECT_NE(options.find("*" + profile + "*"), std::string::npos) << profile;
  }
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS"}) {
    EXPECT_FALSE(Section(page_, section).empty()) << section;
  }
}

TEST_F(ManualPageTest, DesktopToolsOptionsAreDescribed) {
  const std::string page = ReadAll(ostrel::testing::SourcePath("/packaging/ostrel-test.1.scd"));
  const std::string options = Section(page, "OPTIONS");
  ASSERT_FALSE(options.empty());
  const std::string usage = kDesktopUsage;
  std::set<std::string> names;
  const std::regex option("--[a-z-]+");
  for (std::sregex_iterator it(usage.begin(), usage.end(), option), end; it != end; ++it) {
    names.insert(it->str());
  }
  ASSERT_GE(names.size(), 4u);
  for (const std::string& name : names) {
    EXPECT_NE(options.find("*" + name + "*"), std::string::npos) << name;
  }
  EXPECT_NE(Section(page, "ENVIRONMENT").find("*" + Scdoc(kFrameEnvironmentVariable) + "*"),
            std::string::npos);
}

// man formats the pages scdoc wrote without a warning (groff's -w), and they name the program.
TEST_F(ManualPageTest, PagesRenderWithoutWarnings) {
  for (const char* name : {"ostrel.1", "ostrel-test.1"}) {
    const std::string path = ostrel::testing::BinaryPath("/packaging/") + name;
    if (std::string(name) == "ostrel-test.1" && ReadAll(path).empty()) continue;  // no desktop tool
    std::vector<std::string> env = Env();
    env.push_back("MANWIDTH=80");
    const ChildResult r =
        RunChild({"/usr/bin/man", "--warnings=all", "-Tutf8", "-l", path}, env, kChildLimit);
    EXPECT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.err, "") << name;
    const std::string program = std::string(name).substr(0, std::string(name).size() - 2);
    EXPECT_NE(r.out.find(program + " - "), std::string::npos) << r.out.substr(0, 400);
  }
}

}  // namespace
}  // namespace ostrel::clitest
