// Writing a file the tool produces (exports, calibration, hotkey and configuration files,
// recordings): one policy for all of them. The bytes go to a temporary file beside the target
// that is flushed and renamed over it, so the file is whole or the old one stays:
//   - a write that fails (a full disk, a file-size limit) or is abandoned removes the temporary
//     file and leaves the old file as it was;
//   - SIGINT, SIGTERM or SIGHUP while a temporary file exists removes it before the program
//     ends (the writer installs that where the signal still has its default action), and a
//     file-size limit gives an error instead of killing the program;
//   - an empty path, a target that is not a regular file and a symbolic link to nothing are
//     refused with one line; a link to a file stays a link and its file is replaced;
//   - an existing file keeps its mode, a new one gets what a plain create gives.
// Read user files with ReadUserFile (platform/user_file.h).
//
//   WholeFileWriter w;
//   if (!w.Open(path, WholeFileWriter::kReplace, error)) ...
//   w.Write(bytes); ...
//   if (!w.Commit(error)) ...   // or w.Abandon()
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

class WholeFileWriter {
 public:
  enum Existing {
    kReplace,  // an existing file is replaced
    kKeep,     // an existing file is never touched: Open and Commit refuse it
  };

  WholeFileWriter() = default;
  // Abandons a file not committed.
  ~WholeFileWriter() { Abandon(); }
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Creates the temporary file. On failure `error` is one line naming the path ("PATH: <system
  // error>", "PATH: not a regular file", ...) and nothing was created.
  bool Open(const std::string& path, Existing existing, std::string& error);
  // Appends bytes; false once a write failed (the reason waits for Commit). Never partly
  // counted: a failed write makes the whole file fail.
  bool Write(std::string_view bytes);
  // Flushes the file to the disk and puts it in place. On failure the temporary file is
  // removed, the old file stays and `error` says why.
  bool Commit(std::string& error);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file's descriptor, for a file written as it goes (a capture): a duplicate of it
  // goes on writing into the file once Commit has put it in place.
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  int slot_ = -1;  // in the table of temporary files removed on a signal
  Existing existing_ = kReplace;
  unsigned mode_ = 0;
  std::string path_;    // as the caller named it, for messages
  std::string target_;  // what is replaced: the file a symbolic link names
  std::string temp_;
  int failure_ = 0;  // errno of the first failed write
};

// Replaces `path` by `contents` in one step (WholeFileWriter with kReplace). On failure `error`
// is one line naming the path.
bool WriteFileWhole(const std::string& path, std::string_view contents, std::string& error);

// Removes every temporary file a writer of this process has open. Safe in a signal handler:
// a program that handles SIGINT or SIGTERM itself and then ends at once calls it first.
void RemoveTemporaryFiles() noexcept;

}  // namespace ostrel
