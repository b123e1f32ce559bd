// Lock files that every user of the machine shares: one frame is one frame whoever talks to
// it, so its request lock cannot live in one user's runtime folder.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace ostrel {

// The directories tried, in order: each must be a directory owned by root, writable by
// everyone and sticky (so that no user can remove or replace another's file), as /run/lock is.
inline constexpr const char* kSharedLockDirs[] = {"/run/lock", "/var/lock", "/tmp"};

// DIR/ostrel-NAME.lock in the first usable directory; nullopt with *error set when none is.
std::optional<std::string> SharedLockFile(const std::string& name, std::string* error);
std::optional<std::string> SharedLockFileIn(std::span<const char* const> dirs,
                                            const std::string& name, std::string* error);

// A short lock name that stands for `text` (a path, say): the prefix, a dash, 16 hex digits.
std::string LockNameFor(const std::string& prefix, const std::string& text);

}  // namespace ostrel
