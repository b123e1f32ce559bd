// COstrelTestApp: the desktop tool's process. One copy runs per user; it sets up the link on
// the chosen frame, listens for device arrival and removal, and runs the main window.
#pragma once

namespace ostrel::ui {

class COstrelTestApp {
 public:
  // The whole life of the process; returns its exit status.
  int Run(int argc, char** argv);
};

}  // namespace ostrel::ui
