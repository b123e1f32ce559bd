// The command line of the desktop tool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui_language.h"

namespace ostrel {

struct DesktopOptions {
  std::string frame;           // --frame WHERE, else the default of the environment
  std::string capture;         // --capture FILE, else OSTREL_CAPTURE; empty: none
  std::string screenshotName;  // --screenshot NAME OUT.png: render NAME, write OUT.png, exit
  std::string screenshotPath;
  std::optional<UiLanguage> language;  // --lang zh|en, else the desktop's
  bool help = false;
  bool version = false;
};

inline constexpr const char* kDesktopUsage =
    "usage: ostrel-test [--frame WHERE] [--capture FILE.pcap] [--lang zh|en]\n"
    "                   [--screenshot NAME OUT.png]\n"
    "\n"
    "  --frame WHERE        hid (default), hid:PATH, virtual, virtual:PROFILE,\n"
    "                       virtual:FILE.json, socket:PATH, replay:FILE.pcap[?OPTIONS]\n"
    "                       (default from OSTREL_FRAME)\n"
    "  --capture FILE.pcap  record the frame's traffic (default from OSTREL_CAPTURE)\n"
    "  --lang zh|en         the language of the windows (default from LANGUAGE, LC_ALL,\n"
    "                       LC_MESSAGES, LANG: Chinese for zh..., else English)\n"
    "  --screenshot NAME OUT.png\n"
    "                       render a window once the frame is detected, write it, exit\n"
    "                       (NAME: main, home, about, signals, device-check)\n"
    "  --help, --version\n";

// `args` without the program name. On failure returns nullopt and says why in *error.
std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string>& args,
                                                  std::string* error);

}  // namespace ostrel
