// ostrel: the command-line tool over the same core as the desktop tool.
#include "cli/cli.h"

int main(int argc, char** argv) {
  using namespace ostrel::cli;
  CommandLine line;
  // The order here is the order of `ostrel --help`.
  AddInfoCommands(line);
  AddFirmwareCommands(line);
  AddSignalsCommands(line);
  AddSettingsCommands(line);
  AddCalibrationCommands(line);
  AddConfigCommands(line);
  AddHotkeysCommands(line);
  AddSimulateCommands(line);
  AddCaptureCommand(line);
  AddServeCommand(line);
  return line.Run(argc, argv);
}
