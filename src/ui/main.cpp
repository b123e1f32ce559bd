// ostrel-test: the desktop service and test tool.
#include "ui/shell/COstrelTestApp.h"

int main(int argc, char** argv) {
  ostrel::ui::COstrelTestApp app;
  return app.Run(argc, argv);
}
