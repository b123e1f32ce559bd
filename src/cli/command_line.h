// The `ostrel` command line on CLI11: the global options, the table of commands, their help,
// and one exit status for every outcome. Each command group adds its commands in its own file:
//
//   void AddCalibrationCommands(CommandLine& line) {
//     CLI::App* cmd = line.Add(nullptr, "calibration", "calibration show [--json]", "...");
//     auto json = std::make_shared<bool>(false);
//     cmd->add_flag("--json", *json, "print as JSON");
//     line.Runs(cmd, Needs::kFrame, [json] { return ShowCalibration(*json); });
//   }
//
// and main.cpp calls AddCalibrationCommands. Values that need checking are taken as text and
// checked by the command, which says what it wants ("--wait wants a whole number ...").
#pragma once

#include <CLI/App.hpp>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/frame_option.h"

namespace ostrel::cli {

// What the shell's completion offers for a value (an option's or an argument's) beyond what
// its type name already lists ("home|test"): words, files, and files after a prefix.
struct ValueHint {
  std::vector<std::string> words;
  std::string files;  // a glob such as "*.bin", "*" for any file; empty: no files
  // ("socket:", "*"): after the prefix, files matching the glob ("/dev/hidraw*" offers that
  // folder's names from the start).
  std::vector<std::pair<std::string, std::string>> prefixed;
};

inline ValueHint Files(std::string glob) {
  return {{}, std::move(glob), {}};
}
inline ValueHint Words(std::vector<std::string> words) {
  return {std::move(words), {}, {}};
}

enum class Needs {
  kNothing,  // runs without the link (it may still read Where())
  kFrame,    // the link is set up on --frame before the command runs
};

class CommandLine {
 public:
  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Adds a command, or with `parent` a command of that group ("firmware" → "check").
  // `synopsis` is its use after "ostrel", for example "firmware check FILE [--release 0xNNNN]";
  // `summary` its line in the list of commands and the start of its help.
  CLI::App* Add(CLI::App* parent, const std::string& name, const std::string& synopsis,
                const std::string& summary);
  // What the command does once its arguments are parsed; the result is the exit status.
  // A group given without one of its commands, or a command without a body, is a usage error.
  void Runs(CLI::App* command, Needs needs, std::function<int()> body);

  // Tells the completion what `option`'s value takes; returns the option.
  CLI::Option* Completes(CLI::Option* option, ValueHint hint);
  // The hint given for `option`, or null.
  const ValueHint* HintFor(const CLI::Option* option) const;

  // Adds `help [COMMAND ...]`, after the other commands so that it is listed last; Run adds it
  // when it has not been added.
  void AddHelpCommand();
  // The whole table of commands: the tool itself with its options, every command below it.
  const CLI::App& Root() const { return app_; }

  // The --frame value: as given, else OSTREL_FRAME, else "hid".
  const std::string& Where() const { return where_; }
  // True when --capture FILE was given (and not only OSTREL_CAPTURE).
  bool CaptureGiven() const;
  // The frame the link was set up on; filled before a kFrame command runs.
  FrameTransport& Frame() { return frame_; }

  // Parses argv, runs the command it names and returns the exit status: 0 for help and
  // --version, 2 with one line on standard error for bad arguments.
  int Run(int argc, const char* const* argv);

  // Help texts (also for `ostrel help COMMAND`).
  std::string OverviewHelp() const;
  std::string Synopsis(const CLI::App* command) const;

 private:
  struct Command {
    CLI::App* app = nullptr;
    std::string synopsis;
    std::string summary;
    Needs needs = Needs::kNothing;
    std::function<int()> body;
  };

  const Command* Find(const CLI::App* app) const;
  int RunHelp(const std::vector<std::string>& words);
  // One line for a parse error, with the usage of the command it happened in.
  std::string ParseErrorLine(const CLI::ParseError& e) const;
  std::string SeeHelp(const CLI::App* at) const;
  static const CLI::App* Deepest(const CLI::App& root);
  std::string CommandPath(const CLI::App* app) const;

  CLI::App app_;
  std::string where_;
  std::string capture_;
  CLI::Option* captureOption_ = nullptr;
  bool version_ = false;
  std::vector<std::string> helpWords_;
  std::vector<Command> commands_;  // in the order they were added
  std::map<const CLI::Option*, ValueHint> hints_;
  bool helpAdded_ = false;
  FrameTransport frame_;
};

}  // namespace ostrel::cli
