// The table of the command line's commands: each group adds its own, in the order of
// `ostrel --help`. A new command group is one more line here.
#include "cli/cli.h"

namespace ostrel::cli {

void AddCommands(CommandLine& line) {
  AddInfoCommands(line);
  AddFirmwareCommands(line);
  AddSignalsCommands(line);
  AddSettingsCommands(line);
  AddCalibrationCommands(line);
  AddConfigCommands(line);
  AddHotkeysCommands(line);
  AddSimulateCommands(line);
  AddStationCommand(line);
  AddRecordsCommand(line);
  AddCaptureCommand(line);
  AddServeCommand(line);
  AddCompletionCommand(line);
  line.AddHelpCommand();
}

}  // namespace ostrel::cli
