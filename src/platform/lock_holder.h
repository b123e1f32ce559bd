// Who holds an flock: read from the kernel's list of locks (/proc/locks), so that "busy" can
// name the process that keeps a lock instead of leaving the user to guess.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

struct LockHolder {
  int pid = 0;
  std::string program;  // its command name (/proc/PID/comm), empty when it cannot be read
};

// The process holding an exclusive or shared flock on the file at `path`; nullopt when none
// does, the file does not exist, or the list cannot be read.
std::optional<LockHolder> FlockHolder(const std::string& path);

// The same, from the text of /proc/locks and the file's device and inode (tests).
std::optional<int> FlockHolderIn(const std::string& locks, unsigned major, unsigned minor,
                                 unsigned long inode);

}  // namespace ostrel
