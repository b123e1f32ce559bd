// Writing a file the tool produces (calibration, hotkey and configuration files): the bytes go to
// a temporary file beside the target that is flushed and renamed over it, so a save that fails
// leaves the old file as it was and never a half-written one. Read user files with
// ReadUserFile (platform/user_file.h).
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Replaces `path` by `contents` in one step. An existing file keeps its mode, a new one gets what
// a plain create would give; a symbolic link stays a link and its file is replaced. A target
// that exists but is not a regular file is refused. On failure `error` is one line naming the
// path ("PATH: <system error>" or "PATH: not a regular file") and no temporary file is left.
bool WriteFileWhole(const std::string& path, std::string_view contents, std::string& error);

// The same steps for a file that is written as it goes (a capture): the new file is begun in a
// temporary file beside the target and takes the target's place once it holds a valid start;
// writing then goes on through the same descriptor. Until Commit the old file stays as it was.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // closes the descriptor; removes a temporary file that was not committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file for `path`, with the rules of WriteFileWhole.
  bool Open(const std::string& path, std::string& error);
  int Fd() const { return fd_; }
  // Gives the file its mode, flushes it to disk and renames it over the target; with
  // `keepOpen` the descriptor stays open for more writes, else it is closed first.
  bool Commit(std::string& error, bool keepOpen);
  // Hands the descriptor over (to a FILE*, say); the destructor then leaves it alone.
  int Release();

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the file that is replaced
  std::string temp_;
  unsigned mode_ = 0;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace ostrel
