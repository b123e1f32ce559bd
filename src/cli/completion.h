// Shell completion scripts for `ostrel`, written from the command line's own table of commands.
#pragma once

#include <string>
#include <vector>

#include "cli/command_tree.h"

namespace ostrel::cli {

// A bash script that completes commands, options and their values (words, files of the right
// kind) and registers itself for `ostrel`.
std::string BashCompletion(const std::vector<CommandSpec>& commands);
// The same for zsh, as a `#compdef ostrel` function file.
std::string ZshCompletion(const std::vector<CommandSpec>& commands);

}  // namespace ostrel::cli
