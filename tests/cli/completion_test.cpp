// `ostrel completion bash|zsh`: the scripts run in the real shells and offer every command and
// option of the command line, and the right values and files for each.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_tree.h"
#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

namespace fs = std::filesystem;
using Words = std::set<std::string>;

// The shells run in the folder "files", which holds a folder and files of several kinds.
class CompletionTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    fs::create_directories(Path("files/sub"));
    for (const char* name : {"a.bin", "b.cdat", "c.ini", "d.dat", "e.json", "notes.txt"}) {
      std::ofstream(Path("files/") + name) << "x";
    }
  }

  std::string Script(const std::string& shell) {
    const ChildResult r = Ostrel({"completion", shell});
    EXPECT_EQ(r.exitCode, 0) << Show(r);
    EXPECT_EQ(r.err, "");
    const std::string path = Path("ostrel." + shell);
    std::ofstream(path) << r.out;
    return path;
  }

  // What bash offers for `line` (the cursor at its end), as a shell's Tab would ask for it.
  Words Bash(const std::string& line) {
    if (bashScript_.empty()) bashScript_ = Script("bash");
    std::vector<std::string> env = Env();
    env.push_back("LINE=" + line);
    const ChildResult r = RunChild(
        {"/bin/bash", "--norc", "--noprofile", "-c",
         "cd \"$0\" && source \"$1\" && complete -p ostrel >/dev/null && COMP_LINE=$LINE && "
         "COMP_POINT=${#COMP_LINE} && _ostrel && printf '%s\\n' \"${COMPREPLY[@]}\"",
         Path("files"), bashScript_},
        env, kChildLimit);
    EXPECT_EQ(r.exitCode, 0) << line << "\n" << Show(r);
    EXPECT_EQ(r.err, "") << line;
    Words out;
    for (const std::string& w : Lines(r.out)) {
      if (!w.empty()) out.insert(w);
    }
    return out;
  }

  // What zsh's completion system offers when Tab is pressed after each line, in an
  // interactive zsh on a terminal; the matches are what compadd takes.
  std::vector<Words> Zsh(const std::vector<std::string>& lines) {
    const std::string functions = Path("zfunc");
    fs::create_directory(functions);
    fs::copy_file(Script("zsh"), functions + "/_ostrel");
    const std::string hits = Path("zsh-hits");
    std::string driver =
        "zmodload zsh/zpty\n"
        "zpty z 'TERM=dumb zsh -f -i'\n"
        "zpty -w z 'cd " +
        Path("files") + " && fpath=(" + functions +
        " $fpath) && "
        "autoload -U compinit && compinit -u -D && ostrel() { :; }'\n"
        "zpty -w z 'compadd() { local -a h; builtin compadd -O h \"$@\"; "
        "print -rl -- $h >> " +
        hits + "; builtin compadd \"$@\"; }'\n";
    // zsh reads the terminal in order: the line after a Tab runs once its completion is done,
    // so each case ends when its marker is in the file. The first waits for the set-up.
    driver += "zpty -w z 'print -r -- @ready > " + hits + "'\n";
    driver += "until grep -qx -- @ready " + hits + " 2>/dev/null; do sleep 0.05; done\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string marker = "@" + std::to_string(i);
      driver += "zpty -w -n z $'" + lines[i] + "\\t'\n";
      driver += "zpty -w z $'\\C-u print -r -- " + marker + " >> " + hits + "'\n";
      driver += "until grep -qx -- " + marker + " " + hits + " 2>/dev/null; do sleep 0.05; done\n";
    }
    driver += "zpty -d z\n";
    const ChildResult r = RunChild({"/usr/bin/zsh", "-f", "-c", driver}, Env(), kChildLimit);
    EXPECT_EQ(r.exitCode, 0) << Show(r);
    std::vector<Words> out(lines.size());
    std::ifstream in(hits);
    std::string w;
    std::getline(in, w);  // @ready
    std::size_t at = 0;   // a case's matches come before its marker
    while (std::getline(in, w) && at < out.size()) {
      if (w.size() > 1 && w[0] == '@') {
        ++at;
      } else if (!w.empty()) {
        out[at].insert(w);
      }
    }
    return out;
  }

 private:
  std::string bashScript_;
};

struct Offer {
  const char* line;
  Words words;
};

void PrintTo(const Offer& o, std::ostream* os) {
  *os << '"' << o.line << '"';
}

// Values of options and arguments: their words, and files of the kind the command reads
// (folders too, to go down into).
const std::vector<Offer> kValues = {
    {"ostrel firmware update --after ", {"home", "test"}},
    {"ostrel firmware update --after=t", {"test"}},
    {"ostrel firmware check ", {"a.bin", "sub"}},
    {"ostrel firmware update --wait 3 ", {"a.bin", "sub"}},
    {"ostrel calibration import ", {"b.cdat", "sub"}},
    {"ostrel config export ", {"c.ini", "sub"}},
    {"ostrel hotkeys load ", {"c.ini", "sub"}},
    {"ostrel simulate replay ", {"d.dat", "sub"}},
    {"ostrel simulate record x.dat --fingers ", {"e.json", "sub"}},
    {"ostrel calibration mode ", {"two-point", "nine-point"}},
    {"ostrel settings set ",
     {"rotation", "reverse", "mode", "lock", "uart", "widths", "uart-width", "usb-width", "vid",
      "pid"}},
    {"ostrel completion ", {"bash", "zsh"}},
    {"ostrel virtual-frame --profile sk", {"skewed-calibration"}},
    {"ostrel virtual-frame --listen sock --profile e", {"e.json", "extended"}},
    // bash completes only the part after ':' or '=' of "virtual:la" and "--frame=…".
    {"ostrel --frame virtual:la", {"large"}},
    {"ostrel --frame=virtual:sk", {"skewed-calibration"}},
    {"ostrel --frame virtual:e", {"e.json", "extended"}},
    {"ostrel --frame so", {"socket:"}},
    {"ostrel --frame socket:s", {"sub"}},
    {"ostrel --frame virtual:large info --", {"--help", "--json"}},
    {"ostrel firmware check a.bin ", {}},  // takes one file only
};

class BashValuesTest : public CompletionTest, public ::testing::WithParamInterface<Offer> {};

TEST_P(BashValuesTest, OffersWhatTheValueTakes) {
  EXPECT_EQ(Bash(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Completion, BashValuesTest, ::testing::ValuesIn(kValues));

// Every command of the table, every command of each group and every option of each command.
TEST_F(CompletionTest, BashOffersEveryCommandAndOptionOfTheTable) {
  cli::CommandLine line;
  cli::AddCommands(line);
  const auto commands = cli::DescribeCommands(line);
  ASSERT_GT(commands.size(), 10u);
  for (const cli::CommandSpec& c : commands) {
    const std::string at = "ostrel " + (c.path.empty() ? "" : c.path + " ");
    Words expected(c.subcommands.begin(), c.subcommands.end());
    if (!c.subcommands.empty()) {
      EXPECT_EQ(Bash(at), expected) << at;
    }
    Words options;
    for (const cli::OptionSpec& o : c.options) {
      for (const std::string& n : o.names) {
        if (n.starts_with("--")) options.insert(n);
      }
    }
    EXPECT_EQ(Bash(at + "--"), options) << at;
  }
}

TEST_F(CompletionTest, BashOffersEveryProfileOfTheVirtualFrame) {
  const Words offered = Bash("ostrel --frame virtual:");
  for (const char* profile : {"4401", "bootloader", "large", "hotkeys", "board-line"}) {
    EXPECT_TRUE(offered.contains(profile)) << profile;
  }
  EXPECT_TRUE(offered.contains("e.json"));
  EXPECT_FALSE(offered.contains("notes.txt"));
}

TEST_F(CompletionTest, ZshOffersCommandsOptionsAndValues) {
  const std::vector<Words> got = Zsh({
      "ostrel fi",
      "ostrel firmware ",
      "ostrel firmware update --a",
      "ostrel --frame virtual:la",
      "ostrel calibration import ",
      "ostrel settings set u",
  });
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], Words({"firmware"}));
  EXPECT_EQ(got[1], Words({"check", "update"}));
  EXPECT_EQ(got[2], Words({"--auto", "--after"}));
  EXPECT_EQ(got[3], Words({"virtual:large"}));
  EXPECT_TRUE(got[4].contains("b.cdat")) << ::testing::PrintToString(got[4]);
  EXPECT_FALSE(got[4].contains("a.bin")) << ::testing::PrintToString(got[4]);
  EXPECT_EQ(got[5], Words({"uart", "uart-width", "usb-width"}));
}

TEST_F(CompletionTest, AnotherShellIsABadArgument) {
  const ChildResult r = Ostrel({"completion", "fish"});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lines(r.err), std::vector<std::string>{
                              "ostrel: completion is written for bash or zsh, not \"fish\""});
}

}  // namespace
}  // namespace ostrel::clitest
