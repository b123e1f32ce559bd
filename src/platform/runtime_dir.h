// Where this user's lock files live: $XDG_RUNTIME_DIR/ostrel, else /tmp/ostrel-UID, created
// with mode 0700 and refused when another user owns it.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

// The directory, created if needed; nullopt with *error set when it cannot be used.
std::optional<std::string> RuntimeDir(std::string* error);

// RuntimeDir() + "/" + name, or nullopt.
std::optional<std::string> RuntimeFile(const std::string& name, std::string* error);

}  // namespace ostrel
