/*
 * Reports an unfinished action by printing its name to standard error.
 */
#include "ui/shell/unfinished.h"

#include <cstdio>

namespace ostrel::ui {

void NotBuiltYet(const char* what) {
  std::fprintf(stderr, "ostrel-test: %s is not built yet\n", what);
}

}  // namespace ostrel::ui
