// The pieces of the `ostrel` command line shared by its commands: exit statuses, messages,
// the link set-up, and the command groups that main() puts on the command line.
#pragma once

#include <atomic>
#include <string>

#include "app/frame_option.h"
#include "cli/command_line.h"

namespace ostrel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation did not succeed
inline constexpr int kExitUsage = 2;   // bad arguments or files

// A whole number in min..max written in decimal and nothing else.
bool ParseWholeNumber(const std::string& text, int min, int max, int& out);

// "--name VALUE" or "--name=VALUE" as text into `into` (left alone when the option is not
// given); an empty VALUE is a usage error.
CLI::Option* AddValue(CLI::App* command, const std::string& name, std::string& into,
                      const std::string& typeName, const std::string& description);

// Writes "ostrel: MESSAGE" to standard error as one line.
void Fail(const std::string& message);

// Sets up the process-wide link on the chosen frame. The virtual frame, if any, is kept in
// *frame so that commands can serve it; `manualTouchClock` as for MakeTransport. The frame's
// traffic is captured into the file SetCaptureFile named, if any, and a replayed frame's
// mismatch is said on standard error when it happens.
bool SetUpLink(const std::string& where, FrameTransport& out, std::string* error,
               bool manualTouchClock = false);
// The capture file of the links set up from now on; empty: none.
void SetCaptureFile(const std::string& path);
// After a command: ends the capture and says where it stopped if it was cut short, and says
// what a replayed frame's capture held that the tool did not ask for. A command that succeeded
// fails then (1): the capture is not whole, or the tool no longer does what was captured.
// `captureGiven`: --capture was on the command line, so a command that set up no link is told.
int FinishFrameSession(int status, bool captureGiven);

// What is known beyond the code of why no frame answered: the frame could not be opened, the
// transport's reason ("PATH: not a socket"), the process holding the request lock. Empty when
// nothing more is known.
std::string FrameProblem(int code);
// "no frame answered: busy (41): process 4242 (ostrel) holds ...", or the open problem.
void FailNoFrame(int code);

// From now on Ctrl+C and SIGTERM set the flag returned, which a command that runs until
// interrupted watches; a second Ctrl+C ends the program at once.
const std::atomic<bool>& CatchInterrupt();

// The English result of a link or file code, e.g. "no reply (39)".
std::string Describe(int code);

// Text from the frame or a file, safe to print on a terminal: control characters (escape
// sequences among them) become "?".
std::string Printable(const std::string& text);

// Puts every command on the command line, in the order of `ostrel --help`.
void AddCommands(CommandLine& line);

// The command groups, one file each.
void AddInfoCommands(CommandLine& line);         // list, info, bootloader
void AddFirmwareCommands(CommandLine& line);     // firmware check, firmware update
void AddSignalsCommands(CommandLine& line);      // signals, autotest
void AddSettingsCommands(CommandLine& line);     // settings, settings set
void AddCalibrationCommands(CommandLine& line);  // calibration and its commands
void AddConfigCommands(CommandLine& line);       // config, config export, config import
void AddHotkeysCommands(CommandLine& line);      // hotkeys, hotkeys save|load|watch
void AddSimulateCommands(CommandLine& line);     // simulate record, simulate replay
void AddServeCommand(CommandLine& line);         // virtual-frame
void AddStationCommand(CommandLine& line);       // station
void AddRecordsCommand(CommandLine& line);       // records
void AddCaptureCommand(CommandLine& line);       // capture
void AddCompletionCommand(CommandLine& line);    // completion bash|zsh

}  // namespace ostrel::cli
