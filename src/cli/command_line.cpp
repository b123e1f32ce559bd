/*
 * Builds the tool's command line on CLI11 and runs it. The constructor registers the global
 * --frame, --capture and --version options and a help formatter that calls back into this object
 * for usage lines and the top-level overview. Command groups call Add and Runs to fill a table of
 * Command records keyed by their CLI::App pointer; Synopsis, OverviewHelp, SeeHelp and the
 * parse-error lines all read that table. Run comes last: it adds the help command if it is
 * missing, parses argv, picks the deepest command given, sets the capture file and, for frame
 * commands, the link, then passes the body's status through FinishFrameSession.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "cli/cli.h"
#include "ostrel_version.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::cli {
namespace {

constexpr std::size_t kSynopsisColumn = 30;

// OverviewHelp lists only commands, so a global option added in the constructor shows in `ostrel
// --help` only if it is also written here.
constexpr const char* kOverviewEnd =
    "\n"
    "options:\n"
    "  --frame WHERE                 which frame to talk to\n"
    "  --capture FILE.pcap           record the frame's traffic (default from OSTREL_CAPTURE)\n"
    "  --version                     the version of ostrel\n"
    "  -h, --help                    this text; COMMAND --help or help COMMAND: one command's\n"
    "\n"
    "WHERE: hid (default), hid:PATH, virtual, virtual:PROFILE, virtual:FILE.json, socket:PATH,\n"
    "       replay:FILE.pcap[?OPTIONS] (default from OSTREL_FRAME)\n";

// CLI11's help with the tool's own usage lines, and the overview for the tool itself.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CommandLine& line) : line_(line) {}

  // The root's help is replaced whole by OverviewHelp; a command's help keeps CLI11's layout but
  // takes its usage line from make_usage below.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (app->get_parent() == nullptr) return line_.OverviewHelp();
    return CLI::Formatter::make_help(app, std::move(name), mode);
  }

  // The usage comes from Synopsis, so a group shows the use of each of its commands rather than
  // CLI11's generated usage.
  std::string make_usage(const CLI::App* app, std::string) const override {
    return "\nusage: " + line_.Synopsis(app) + "\n";
  }

 private:
  const CommandLine& line_;
};

// A lone "-" has size 1 and is reported as an argument, not as an unknown option.
bool StartsOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

}  // namespace

CommandLine::CommandLine()
    : app_("", "ostrel"), where_(DefaultFrameOption()), capture_(DefaultCaptureOption()) {
  // Set before any command is added: commands take the formatter of their parent.
  app_.formatter(std::make_shared<HelpFormatter>(*this));
  // At most one top-level command per run.
  app_.require_subcommand(0, 1);
  ValueHint where{
      {"hid", "virtual"},
      "",
      {{"hid:", "/dev/hidraw*"}, {"virtual:", "*.json"}, {"socket:", "*"}, {"replay:", "*.pcap*"}}};
  // Each built-in virtual profile becomes a completion word such as "virtual:" followed by the
  // profile's name.
  for (const std::string& profile : vf::BuiltInProfileNames()) {
    where.words.push_back("virtual:" + profile);
  }
  Completes(app_.add_option("--frame", where_, "which frame to talk to")->type_name("WHERE"),
            std::move(where));
  // The option is kept so that CaptureGiven can tell a --capture on the command line from a
  // capture_ already filled by DefaultCaptureOption.
  captureOption_ = Completes(
      AddValue(&app_, "--capture", capture_, "FILE", "record the frame's traffic into FILE (pcap)"),
      Files("*.pcap"));
  app_.add_flag("--version", version_, "the version of ostrel");
}

CommandLine::~CommandLine() = default;

bool CommandLine::CaptureGiven() const {
  // count() counts only occurrences parsed from argv, so an OSTREL_CAPTURE default alone gives
  // false.
  return captureOption_ != nullptr && captureOption_->count() > 0;
}

CLI::App* CommandLine::Add(CLI::App* parent, const std::string& name, const std::string& synopsis,
                           const std::string& summary) {
  CLI::App* app = (parent != nullptr ? parent : &app_)->add_subcommand(name, summary);
  // A group takes one of its commands; a word after it that names another command is an
  // argument, never a second command.
  app->require_subcommand(0, 1);
  if (parent != nullptr) parent->require_subcommand(0, 1);
  // The record starts without a body; until Runs gives one, help and error messages treat the
  // command as a group.
  commands_.push_back({app, synopsis, summary, Needs::kNothing, {}});
  return app;
}

// A pointer that Add did not return matches no record and is ignored without any error.
void CommandLine::Runs(CLI::App* command, Needs needs, std::function<int()> body) {
  for (Command& c : commands_) {
    if (c.app == command) {
      c.needs = needs;
      c.body = std::move(body);
      return;
    }
  }
}

const CommandLine::Command* CommandLine::Find(const CLI::App* app) const {
  for (const Command& c : commands_) {
    if (c.app == app) return &c;
  }
  return nullptr;
}

// After parsing, get_subcommands() holds only the subcommands used, at most one per level, so
// following the first one reaches the command that was named: "firmware update FILE" gives the
// update app, and no command gives the root.
const CLI::App* CommandLine::Deepest(const CLI::App& root) {
  const CLI::App* at = &root;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  return at;
}

std::string CommandLine::CommandPath(const CLI::App* app) const {
  std::string path;
  // Prepends names while climbing to the root, so the root gives "" and the update app gives
  // "firmware update".
  for (; app != nullptr && app != &app_; app = app->get_parent()) {
    path = path.empty() ? app->get_name() : app->get_name() + " " + path;
  }
  return path;
}

std::string CommandLine::Synopsis(const CLI::App* app) const {
  if (app == &app_) return "ostrel [--frame WHERE] COMMAND ...";
  std::string lines;
  auto add = [&](const Command& c) {
    if (!lines.empty()) lines += "\n       ";
    lines +=
        std::string("ostrel ") + (c.needs == Needs::kFrame ? "[--frame WHERE] " : "") + c.synopsis;
  };
  const Command* own = Find(app);
  // The command's own use comes first, then each child that has a body, in the order they were
  // added; a group whose children are all groups falls back to "ostrel PATH ...".
  if (own != nullptr && own->body) add(*own);
  // A group shows the use of each of its commands.
  for (const Command& c : commands_) {
    if (c.app->get_parent() == app && c.body) add(c);
  }
  if (lines.empty()) lines = "ostrel " + CommandPath(app) + " ...";
  return lines;
}

std::string CommandLine::OverviewHelp() const {
  std::string out = "usage: " + Synopsis(&app_) + "\n\ncommands:\n";
  for (const Command& c : commands_) {
    if (!c.body) continue;  // a group: its commands are listed
    std::string line = "  " + c.synopsis;
    // A synopsis of 30 characters or more puts its summary on the next line, indented 32 spaces; a
    // shorter one is padded to 32 so summaries line up, for example "  list" followed by 26
    // spaces.
    if (line.size() + 1 > kSynopsisColumn + 2) {
      line += "\n" + std::string(kSynopsisColumn + 2, ' ');
    } else {
      line.resize(kSynopsisColumn + 2, ' ');
    }
    out += line + c.summary + "\n";
  }
  return out + kOverviewEnd;
}

// Three forms: the root points to the overview, a runnable command repeats its own usage, and a
// group points to its own --help.
std::string CommandLine::SeeHelp(const CLI::App* at) const {
  if (at == &app_) return " (see ostrel --help)";
  const Command* own = Find(at);
  if (own != nullptr && own->body) {
    return std::string("; usage: ostrel ") +
           (own->needs == Needs::kFrame ? "[--frame WHERE] " : "") + own->synopsis;
  }
  return " (see ostrel " + CommandPath(at) + " --help)";
}

std::string CommandLine::ParseErrorLine(const CLI::ParseError& e) const {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // The first command along the chain that was left a word it does not take.
    for (const CLI::App* at = &app_;; at = at->get_subcommands().front()) {
      const std::vector<std::string> left = at->remaining(false);
      if (!left.empty()) {
        const std::string& word = left.front();
        if (StartsOption(word)) return "unknown option " + word + SeeHelp(at);
        const Command* own = Find(at);
        // Left over at the root or in a group, the word was meant as a command name.
        if (at == &app_ || (own != nullptr && !own->body)) {
          const std::string path = CommandPath(at);
          return "unknown command " + (path.empty() ? "" : path + " ") + word + SeeHelp(at);
        }
        return "unexpected argument " + word + SeeHelp(at);
      }
      if (at->get_subcommands().empty()) break;
    }
  }
  std::string what = e.what();
  // "--wait: 1 required S missing" says less than it seems to.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr &&
      what.find(" required ") != std::string::npos && what.ends_with(" missing")) {
    // For example, "--wait: 1 required S missing" becomes "--wait needs a value".
    what = what.substr(0, what.find(':')) + " needs a value";
  }
  // Any other error gets the usage of the deepest command that parsing reached.
  return what + SeeHelp(Deepest(app_));
}

int CommandLine::RunHelp(const std::vector<std::string>& words) {
  const CLI::App* at = &app_;
  for (const std::string& word : words) {
    const CLI::App* next = nullptr;
    // The empty filter lists every child, not only parsed ones, so "help firmware update" walks
    // down to the update app; with no words the help is the root's.
    for (const CLI::App* sub : at->get_subcommands({})) {
      if (sub->get_name() == word) next = sub;
    }
    if (next == nullptr) {
      const std::string path = CommandPath(at);
      Fail("unknown command " + (path.empty() ? "" : path + " ") + word + SeeHelp(at));
      return kExitUsage;
    }
    at = next;
  }
  // Goes through the shared formatter, so the root gets OverviewHelp and a group its commands'
  // usage lines.
  const std::string help = app_.get_formatter()->make_help(at, "", CLI::AppFormatMode::Normal);
  std::fputs(help.c_str(), stdout);
  return kExitOk;
}

CLI::Option* CommandLine::Completes(CLI::Option* option, ValueHint hint) {
  hints_[option] = std::move(hint);
  return option;
}

const ValueHint* CommandLine::HintFor(const CLI::Option* option) const {
  const auto it = hints_.find(option);
  return it == hints_.end() ? nullptr : &it->second;
}

void CommandLine::AddHelpCommand() {
  if (helpAdded_) return;
  helpAdded_ = true;
  CLI::App* help = Add(nullptr, "help", "help [COMMAND ...]", "the use of one command");
  ValueHint names;
  // Only the top-level commands present at this call are offered for completion.
  for (const CLI::App* command : app_.get_subcommands({}))
    names.words.push_back(command->get_name());
  Completes(
      help->add_option("COMMAND", helpWords_, "a command, e.g. firmware update")->type_name(""),
      std::move(names));
  // helpWords_ is filled by the parse before the body runs.
  Runs(help, Needs::kNothing, [this] { return RunHelp(helpWords_); });
}

int CommandLine::Run(int argc, const char* const* argv) {
  AddHelpCommand();

  try {
    app_.parse(argc, argv);
  } catch (const CLI::Success&) {  // --help of the tool or of one command
    std::fputs(app_.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    Fail(ParseErrorLine(e));
    return kExitUsage;
  }
  if (version_) {
    std::printf("ostrel %s\n", kVersion);
    return kExitOk;
  }
  const CLI::App* chosen = Deepest(app_);
  // No command given: the overview goes to standard error and the exit status is 2.
  if (chosen == &app_) {
    std::fputs(OverviewHelp().c_str(), stderr);
    return kExitUsage;
  }
  const Command* command = Find(chosen);
  // A group was named without one of its commands; for example "firmware needs a command: check or
  // update", with the names in the order they were added.
  if (command == nullptr || !command->body) {
    std::string names;
    for (const CLI::App* sub : chosen->get_subcommands({})) {
      names += (names.empty() ? "" : " or ") + sub->get_name();
    }
    Fail(CommandPath(chosen) + " needs a command: " + names + SeeHelp(chosen));
    return kExitUsage;
  }
  // Set before SetUpLink so that the link's traffic is captured into this file.
  SetCaptureFile(capture_);
  if (command->needs == Needs::kFrame) {
    std::string error;
    // A frame that cannot be set up ends with exit status 2, and the command body does not run.
    if (!SetUpLink(where_, frame_, &error)) {
      Fail(error);
      return kExitUsage;
    }
  }
  // FinishFrameSession can change a successful status to 1 when the capture or replay check fails.
  return FinishFrameSession(command->body(), CaptureGiven());
}

}  // namespace ostrel::cli
