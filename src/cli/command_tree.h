// The command line's table of commands read back from CLI11, for what is generated from it
// (shell completion) and checked against it (the manual page).
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace ostrel::cli {

struct OptionSpec {
  std::vector<std::string> names;  // "--json", "-h", "--help"
  bool takesValue = false;
  std::string typeName;  // "N", "home|test", "FILE.json"; empty for a flag
  ValueHint value;       // what its value takes, from its hint or its type name
};

struct ArgumentSpec {
  std::string name;  // "FILE"
  bool repeats = false;
  ValueHint value;
};

struct CommandSpec {
  std::string path;  // "" for the tool itself, "firmware update" for a command of a group
  std::string summary;
  std::vector<std::string> subcommands;  // names, in the order of the table
  std::vector<OptionSpec> options;
  std::vector<ArgumentSpec> arguments;  // in order
  bool inheritsOptions = false;         // its parent's options are taken after its name too
};

// Every command, the tool itself first, each group before its commands.
std::vector<CommandSpec> DescribeCommands(const CommandLine& line);

}  // namespace ostrel::cli
