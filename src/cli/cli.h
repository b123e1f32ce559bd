// The pieces of the `ostrel` command line: argument handling, the link set-up, output.
#pragma once

#include <string>
#include <vector>

#include "app/frame_option.h"

namespace ostrel::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the operation did not succeed
inline constexpr int kExitUsage = 2;   // bad arguments or files

struct Args {
  std::vector<std::string> words;  // what follows the command

  // Removes a flag ("--json") and says whether it was there.
  bool TakeFlag(const std::string& flag);
  // Removes "--name VALUE" or "--name=VALUE"; false with *error set when the value is missing
  // or empty. `value` is left alone when the option is not there.
  bool TakeValue(const std::string& name, std::string& value, std::string* error);
};

// A whole number in min..max written in decimal and nothing else.
bool ParseWholeNumber(const std::string& text, int min, int max, int& out);

// Writes "ostrel: MESSAGE" to standard error.
void Fail(const std::string& message);

// Sets up the process-wide link on the chosen frame. The virtual frame, if any, is kept in
// *frame so that commands can serve it.
bool SetUpLink(const std::string& where, FrameTransport& out, std::string* error);

// "no frame answered: …", or the reason the frame could not be opened (permissions).
void FailNoFrame(int code);

// The English result of a link or file code, e.g. "no reply (39)".
std::string Describe(int code);

int ListCommand(Args& args, FrameTransport& frame);
int InfoCommand(Args& args);
int BootloaderCommand(Args& args);
int FirmwareCommand(Args& args);
int VirtualFrameCommand(Args& args, const std::string& where);
int SignalsCommand(Args& args);
int AutotestCommand(Args& args);
int SettingsCommand(Args& args);

}  // namespace ostrel::cli
