// Reading a file that a user named (firmware images, profiles, calibration, hotkey and
// configuration files, recorded data): only a regular file is read, and never more than the
// format allows, so a FIFO, a device such as /dev/zero or a huge file cannot block the
// program or fill its memory. Failures come back as one line for the user.
//
//   UserFile f = ReadUserFile(path, kMaxCalFileSize);
//   if (!f) { Fail(f.message); return kExitUsage; }
//   Parse(f.bytes);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

enum class UserFileError {
  kNone,
  kOpen,        // open(2) failed: missing, no permission, ... (message carries strerror)
  kNotRegular,  // a directory, FIFO, socket or device, also behind a symbolic link
  kTooLarge,    // more than the maximum the caller allows
  kRead,        // read(2) failed part-way
};

struct UserFile {
  UserFileError error = UserFileError::kNone;
  // One line naming the path: "PATH: not a regular file", "PATH: too large (N bytes, at most
  // M)", "PATH: <strerror>". Empty on success.
  std::string message;
  // The file's whole content on success; empty otherwise.
  std::vector<std::uint8_t> bytes;
  // The size the file had when it was opened (also set for kTooLarge); 0 when unknown.
  std::uint64_t size = 0;
  // errno of a failed open or read (ENOENT, EACCES, ...); 0 otherwise.
  int systemError = 0;

  explicit operator bool() const { return error == UserFileError::kNone; }
  std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Opens `path` without blocking (O_NONBLOCK, so a FIFO without a writer returns at once),
// refuses anything fstat does not call a regular file, and reads the whole file if it holds
// at most `maxBytes` bytes. A file that grows while it is read is refused as too large
// rather than read without end.
UserFile ReadUserFile(const std::string& path, std::size_t maxBytes);

}  // namespace ostrel
