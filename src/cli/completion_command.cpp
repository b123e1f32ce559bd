// `ostrel completion bash|zsh`: the shell completion script, from the table of commands.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "cli/cli.h"
#include "cli/completion.h"

namespace ostrel::cli {

// The SHELL option is held in a shared_ptr because the parser writes into it while the run lambda,
// which outlives this function, reads it only when the command runs.
void AddCompletionCommand(CommandLine& line) {
  auto shell = std::make_shared<std::string>();
  CLI::App* cmd = line.Add(nullptr, "completion", "completion bash|zsh",
                           "the shell completion script for ostrel");
  line.Completes(cmd->add_option("SHELL", *shell, "bash or zsh")->type_name("")->required(),
                 Words({"bash", "zsh"}));
  // The CommandLine is captured by reference, so it must still exist when the command runs; the
  // table of commands is read from it then, with every command already added.
  line.Runs(cmd, Needs::kNothing, [&line, shell] {
    const std::vector<CommandSpec> commands = DescribeCommands(line);
    std::string script;
    if (*shell == "bash") {
      script = BashCompletion(commands);
    } else if (*shell == "zsh") {
      script = ZshCompletion(commands);
    } else {
      // The completion list offers only bash and zsh, but the option itself accepts any word, so
      // any other word ends here as a usage error.
      Fail("completion is written for bash or zsh, not \"" + *shell + "\"");
      return kExitUsage;
    }
    std::fputs(script.c_str(), stdout);
    // A failed flush means the script may not have reached standard output whole, so the exit
    // reports failure even though fputs was called.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
  });
}

}  // namespace ostrel::cli
