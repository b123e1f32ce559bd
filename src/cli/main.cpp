// ostrel: the command-line tool over the same core as the desktop tool.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrel [--frame WHERE] COMMAND ...\n"
    "\n"
    "commands:\n"
    "  list                          HID devices and which of them may be a frame\n"
    "  info [--json]                 the frame's identity and configuration\n"
    "  bootloader [--json]           the boot loader's identity, if the frame is in it\n"
    "  firmware check FILE [--release 0xNNNN]\n"
    "                                check a firmware image without sending it\n"
    "  firmware update FILE [--auto] [--wait SECONDS] [--after home|test]\n"
    "                                update the frame's firmware through its boot loader\n"
    "  signals [--frames N] [--fluctuation] [--power] [--json]\n"
    "                                the live signal of every lamp of both axes\n"
    "  autotest [--timeout SECONDS]  the frame's pass or fail verdict on its lamps\n"
    "  settings [--json]             the frame's touch settings\n"
    "  settings set KEY VALUE [--yes]\n"
    "                                change one: rotation, reverse, mode, lock, uart, widths,\n"
    "                                uart-width, usb-width, vid, pid\n"
    "  virtual-frame --listen PATH [--profile P]\n"
    "                                serve a virtual frame on a Unix socket\n"
    "\n"
    "WHERE: hid (default), hid:PATH, virtual, virtual:PROFILE, virtual:FILE.json, socket:PATH\n"
    "       (default from OSTREL_FRAME)\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace ostrel;
  std::string where = DefaultFrameOption();
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return cli::kExitOk;
    }
    if (a == "--version") {
      std::puts("ostrel 1.19.2003");
      return cli::kExitOk;
    }
    if (a == "--frame") {
      if (i + 1 >= argc) {
        cli::Fail("--frame needs a value (hid, hid:PATH, virtual[:PROFILE], socket:PATH)");
        return cli::kExitUsage;
      }
      where = argv[++i];
    } else if (a.rfind("--frame=", 0) == 0) {
      where = a.substr(std::strlen("--frame="));
    } else if (!a.empty() && a[0] == '-') {
      cli::Fail("unknown option " + a + " (see ostrel --help)");
      return cli::kExitUsage;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return cli::kExitUsage;
  }
  const std::string command = argv[i++];
  cli::Args args;
  for (; i < argc; ++i) args.words.emplace_back(argv[i]);

  if (command == "virtual-frame") return cli::VirtualFrameCommand(args, where);

  static const char* const kCommands[] = {"list",    "info",     "bootloader", "firmware",
                                          "signals", "autotest", "settings"};
  bool known = false;
  for (const char* c : kCommands) known = known || command == c;
  if (!known) {
    cli::Fail("unknown command " + command + " (see ostrel --help)");
    return cli::kExitUsage;
  }
  FrameTransport frame;
  std::string error;
  if (!cli::SetUpLink(where, frame, &error)) {
    cli::Fail(error);
    return cli::kExitUsage;
  }
  if (command == "list") return cli::ListCommand(args, frame);
  if (command == "info") return cli::InfoCommand(args);
  if (command == "bootloader") return cli::BootloaderCommand(args);
  if (command == "signals") return cli::SignalsCommand(args);
  if (command == "autotest") return cli::AutotestCommand(args);
  if (command == "settings") return cli::SettingsCommand(args);
  return cli::FirmwareCommand(args);
}
