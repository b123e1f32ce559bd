// ostrel: the command-line tool over the same core as the desktop tool.
#include "cli/cli.h"

int main(int argc, char** argv) {
  ostrel::cli::CommandLine line;
  ostrel::cli::AddCommands(line);
  return line.Run(argc, argv);
}
