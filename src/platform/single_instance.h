// SingleInstance: the one-running-copy rule of the desktop tool, an flock on
// RuntimeFile("OSTREL.lock") held for the life of the object (and so of the process).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/file_lock.h"

namespace ostrel {

inline constexpr const char* kSingleInstanceLockName = "OSTREL.lock";

class SingleInstance {
 public:
  // The per-user lock file.
  SingleInstance();
  // Another lock file (tests).
  explicit SingleInstance(std::string lockPath);

  // True when this object now holds the lock (also when it already did); false when another
  // holder has it, or with Error() set when the lock file cannot be used at all.
  bool Acquire();
  void Release();

  bool Held() const { return held_; }
  // Empty unless the lock file could not be opened; another running copy is not an error.
  const std::string& Error() const { return error_; }

 private:
  std::unique_ptr<FileLock> lock_;
  std::string error_;
  bool held_ = false;
};

}  // namespace ostrel
