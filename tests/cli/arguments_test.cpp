// Bad arguments and unreadable files: one line on standard error, exit status 2, nothing done.
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace ostrel::clitest {
namespace {

// One bad command line, the fragments its one error line must hold, and a name that the
// instantiation below turns into the test's suffix.
struct BadArguments {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's directory
  std::vector<std::string> says;  // each must appear in the error line
};

// Lets gtest print a failing parameter by its name instead of as a dump of the struct's bytes.
void PrintTo(const BadArguments& c, std::ostream* os) {
  *os << c.name;
}

// Joins the CLI fixture (Path, Ostrel, Show, Lines) with the parameter interface, so each entry of
// kBadArguments runs as its own test.
class BadArgumentsTest : public CliTest, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(BadArgumentsTest, OneLineOnStandardErrorAndExitTwo) {
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args) {
    // Only the first '@' in each word is replaced, with what Path("") returns; a lone "@", as in
    // CheckOfDirectory, becomes that directory itself.
    if (const auto at = a.find('@'); at != std::string::npos) a.replace(at, 1, Path(""));
  }
  const ChildResult r = Ostrel(args);
  // Status 2 is the usage error, and an empty standard output shows nothing was done before the
  // refusal.
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_EQ(r.out, "") << Show(r);
  const auto lines = Lines(r.err);
  // ASSERT rather than EXPECT, since lines[0] below would be out of range if there were no line.
  ASSERT_EQ(lines.size(), 1u) << Show(r);
  // rfind from position 0 can only match at the start, so a result of 0 is a prefix test for
  // "ostrel: ".
  EXPECT_EQ(lines[0].rfind("ostrel: ", 0), 0u) << lines[0];
  // Lines alone would accept a last line with no newline; this requires the newline to be there.
  EXPECT_EQ(r.err.back(), '\n');
  // Each fragment is a plain substring anywhere in the line, so wording around it is free; an
  // empty says list only checks the shape of the error.
  for (const std::string& s : GetParam().says) EXPECT_NE(lines[0].find(s), std::string::npos) << s;
}

// Each name must be unique and made of letters, digits or underscores, because it becomes a gtest
// test name.
const BadArguments kBadArguments[] = {
    {"UnknownCommand", {"frob"}, {"frob"}},
    {"UnknownOption", {"--zap", "info"}, {"--zap"}},
    {"FrameWithoutValue", {"--frame"}, {"--frame"}},
    {"UnknownFrameKind", {"--frame", "bogus:x", "info"}, {"bogus:x", "virtual", "socket:PATH"}},
    {"SocketWithoutPath", {"--frame", "socket:", "info"}, {"socket"}},
    // The error names every built-in profile, so the user sees the choice.
    {"UnknownProfile",
     {"--frame", "virtual:nosuchprofile", "info"},
     {"nosuchprofile", "4401", "4099", "4204", "bootloader", "two-digit", "extended"}},
    {"MissingProfileFile", {"--frame", "virtual:@nothere.json", "info"}, {"nothere.json"}},
    {"InfoWithExtraWord", {"--frame", "virtual", "info", "please"}, {"please"}},
    {"FirmwareWithoutSubcommand", {"--frame", "virtual", "firmware"}, {"firmware"}},
    {"UnknownFirmwareSubcommand", {"--frame", "virtual", "firmware", "flash", "x.bin"}, {"flash"}},
    {"UpdateWithoutFile", {"--frame", "virtual", "firmware", "update"}, {"update FILE"}},
    {"UpdateWithBadWait",
     {"--frame", "virtual", "firmware", "update", "@x.bin", "--wait", "soon"},
     {"--wait", "soon"}},
    {"UpdateWithNegativeWait",
     {"--frame", "virtual", "firmware", "update", "@x.bin", "--wait", "-3"},
     {"--wait"}},
    {"UpdateWithWaitWithoutValue",
     {"--frame", "virtual", "firmware", "update", "@x.bin", "--wait"},
     {"--wait"}},
    {"UpdateWithUnknownAfter",
     {"--frame", "virtual", "firmware", "update", "@x.bin", "--after", "lunch"},
     {"lunch"}},
    {"CheckWithoutFile", {"firmware", "check"}, {"check FILE"}},
    {"CheckOfMissingFile", {"firmware", "check", "@missing.bin"}, {"missing.bin"}},
    {"CheckOfDirectory", {"firmware", "check", "@"}, {}},
    {"VirtualFrameWithoutListen", {"virtual-frame"}, {"--listen"}},
    {"VirtualFrameListenWithoutValue", {"virtual-frame", "--listen"}, {"--listen"}},
    {"VirtualFrameUnknownProfile",
     {"virtual-frame", "--listen", "@s.sock", "--profile", "9999"},
     {"9999"}},
    {"VirtualFrameOnSocketFrame",
     {"--frame", "socket:@other.sock", "virtual-frame", "--listen", "@s.sock"},
     {"socket:"}},
    // A word after a command is its argument, never a second command.
    {"SecondCommandIsAnArgument", {"--frame", "virtual", "info", "list"}, {"list", "info"}},
    {"CommandNameAsExtraFile",
     {"--frame", "virtual", "firmware", "check", "@a.bin", "update"},
     {"update", "firmware check FILE"}},
    {"OptionOfAnotherCommand", {"--frame", "virtual", "info", "--frames", "3"}, {"--frames"}},
    {"EmptyOptionValue", {"firmware", "check", "@x.bin", "--release="}, {"--release"}},
    {"HelpOfUnknownCommand", {"help", "frob"}, {"frob"}},
    {"HelpOfUnknownSubcommand", {"help", "firmware", "flash"}, {"firmware flash"}},
};

// The lambda names each instance after its case, e.g.
// Cli/BadArgumentsTest.OneLineOnStandardErrorAndExitTwo/UnknownProfile.
INSTANTIATE_TEST_SUITE_P(Cli, BadArgumentsTest, ::testing::ValuesIn(kBadArguments),
                         [](const auto& p) { return std::string(p.param.name); });

// `--release` of `firmware check` is read only once the file is, so it needs a real file.
TEST_F(CliTest, CheckWithBadReleaseNumberIsRefused) {
  // The image is valid and made with release 0x1809, so the only thing wrong in each run below is
  // the --release value.
  const std::string image = MakeImage("good.bin", {"--release", "0x1809"});
  ASSERT_FALSE(image.empty());
  // Non-hex text, 0x10000 (65536, one past what 16 bits hold), an embedded space, and an empty
  // value.
  for (const char* release : {"zz", "0x10000", "0x18 09", ""}) {
    // Labels any failure in this iteration with the value that caused it.
    SCOPED_TRACE(std::string("--release \"") + release + "\"");
    const ChildResult r = Ostrel({"firmware", "check", image, "--release", release});
    EXPECT_EQ(r.exitCode, 2) << Show(r);
    // ASSERT ends the test at the first value giving other than one line, so later values go
    // untried.
    ASSERT_EQ(Lines(r.err).size(), 1u) << Show(r);
    EXPECT_EQ(r.err.rfind("ostrel: ", 0), 0u) << Show(r);
  }
}

// A global option with no command: the usage goes to standard error, none to standard output,
// status 2.
TEST_F(CliTest, NoCommandPrintsUsageAndExitsTwo) {
  const ChildResult r = Ostrel({"--frame", "virtual"});
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage: ostrel"), std::string::npos) << Show(r);
}

TEST_F(CliTest, HelpGoesToStandardOutputAndExitsZero) {
  const ChildResult r = Ostrel({"--help"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_EQ(r.err, "");
  // Each string need only appear somewhere in the overview; "help [COMMAND" is left open so the
  // test does not fix how that bracket closes.
  for (const char* command :
       {"list", "info", "bootloader", "firmware check", "firmware update", "signals", "autotest",
        "settings [--json]", "settings set", "virtual-frame --listen", "help [COMMAND"}) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
}

// Every command explains itself, on standard output with status 0, as `--help` and as
// `help COMMAND`, without reaching for a frame (the --frame given here is not even valid).
TEST_F(CliTest, EveryCommandAnswersHelp) {
  // The words of a command and fragments its help text must contain.
  struct Case {
    std::vector<std::string> command;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {{"list"}, {"usage: ostrel [--frame WHERE] list"}},
      {{"info"}, {"usage: ostrel [--frame WHERE] info [--json]", "--json"}},
      {{"bootloader"}, {"bootloader [--json]"}},
      {{"firmware"}, {"firmware check FILE", "firmware update FILE", "check", "update"}},
      {{"firmware", "check"}, {"firmware check FILE [--release 0xNNNN]", "--release"}},
      {{"firmware", "update"}, {"firmware update FILE", "--auto", "--wait", "--after"}},
      {{"signals"}, {"signals [--frames N]", "--fluctuation", "--power"}},
      {{"autotest"}, {"autotest [--timeout SECONDS]", "--timeout"}},
      {{"settings"}, {"settings [--json]", "settings set KEY VALUE"}},
      {{"settings", "set"}, {"settings set KEY VALUE [--yes]", "rotation", "--yes"}},
      {{"virtual-frame"}, {"usage: ostrel virtual-frame --listen PATH", "--profile"}},
      {{"help"}, {"help [COMMAND ...]"}},
  };
  for (const Case& c : cases) {
    std::string name;
    // Joins the words with single spaces, e.g. {"firmware", "check"} gives "firmware check", for
    // the trace label.
    for (const std::string& w : c.command) name += (name.empty() ? "" : " ") + w;
    SCOPED_TRACE(name);
    // The frame kind bogus:x is refused elsewhere with status 2, so status 0 here shows help never
    // looked at the frame.
    std::vector<std::string> args{"--frame", "bogus:x"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    args.push_back("--help");
    const ChildResult flag = Ostrel(args);
    EXPECT_EQ(flag.exitCode, 0) << Show(flag);
    EXPECT_EQ(flag.err, "") << Show(flag);
    for (const std::string& s : c.says) EXPECT_NE(flag.out.find(s), std::string::npos) << s;

    std::vector<std::string> helpArgs{"help"};
    helpArgs.insert(helpArgs.end(), c.command.begin(), c.command.end());
    const ChildResult help = Ostrel(helpArgs);
    EXPECT_EQ(help.exitCode, 0) << Show(help);
    // The help COMMAND form must print exactly the same text as the --help form.
    EXPECT_EQ(help.out, flag.out);
  }
  // Without a command, help is the overview.
  const ChildResult overview = Ostrel({"help"});
  EXPECT_EQ(overview.exitCode, 0);
  // Plain "help" and "--help" print the same overview.
  EXPECT_EQ(overview.out, Ostrel({"--help"}).out);
}

// --help wins over what else is wrong, as it does for a command with its file missing.
TEST_F(CliTest, HelpIsGivenWhereArgumentsAreIncomplete) {
  // FILE is missing and --wait has a bad value, each enough for status 2, yet --help still answers
  // with status 0.
  const ChildResult r = Ostrel({"firmware", "update", "--wait", "soon", "--help"});
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(r.out.find("firmware update FILE"), std::string::npos) << r.out;
}

// OSTREL_FRAME gives the default of --frame; a bad value is reported like a bad --frame.
TEST_F(CliTest, FrameComesFromTheEnvironment) {
  // Built by hand instead of through Ostrel so that the environment can be chosen.
  std::vector<std::string> argv{kOstrel, "info"};
  // The variable is appended last, so env.back() below replaces exactly this entry.
  std::vector<std::string> env = Env();
  env.push_back("OSTREL_FRAME=virtual:4099");
  ChildResult r = RunChild(argv, env, kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  // The 4099 profile's number is expected in the Version line, showing the variable chose the
  // frame.
  EXPECT_NE(LineStarting(r.out, "Version").find("4099"), std::string::npos) << Show(r);

  // Swaps the appended entry in place for a frame kind that is refused.
  env.back() = "OSTREL_FRAME=bogus:x";
  r = RunChild(argv, env, kChildLimit);
  EXPECT_EQ(r.exitCode, 2) << Show(r);
  EXPECT_NE(r.err.find("bogus:x"), std::string::npos) << Show(r);

  // An explicit --frame wins over the environment.
  argv = {kOstrel, "--frame", "virtual:4204", "info"};
  // env still holds the refused bogus:x, so status 0 here shows --frame takes precedence over it.
  r = RunChild(argv, env, kChildLimit);
  EXPECT_EQ(r.exitCode, 0) << Show(r);
  EXPECT_NE(LineStarting(r.out, "Version").find("4204"), std::string::npos) << Show(r);
}

}  // namespace
}  // namespace ostrel::clitest
