// Actions of pages whose work comes later say so on standard error instead of pretending.
#pragma once

namespace ostrel::ui {

void NotBuiltYet(const char* what);

}  // namespace ostrel::ui
