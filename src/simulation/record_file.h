// "data.dat", the recorded raw scan data: 64-byte records exactly as the frame sent them, no
// header. RecordFile reads one for replay, record by record in either direction;
// ScanRecorder writes one from the frame's live output.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "transport/report.h"

namespace ostrel {

inline constexpr const char* kRecordFileName = "data.dat";

class RecordFile {
 public:
  RecordFile() = default;
  ~RecordFile() { Close(); }
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens a recording for reading. Only a regular file is read (a FIFO or a device never
  // blocks the replay); `error` gets one line on why not.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whole records in the file when it was opened; a cut-off last record does not count.
  std::uint64_t Records() const { return records_; }
  // Record number `index`; false past the last whole record or when the read fails.
  bool Read(std::uint64_t index, Report& out);

 private:
  static constexpr std::size_t kBufferRecords = 256;
  int fd_ = -1;
  std::uint64_t records_ = 0;
  std::array<std::uint8_t, kBufferRecords * kReportSize> buffer_{};
  std::uint64_t bufferFirst_ = 0;  // record number of buffer_[0]
  std::uint64_t bufferCount_ = 0;
};

// Writes a recording safely: into a temporary file beside the target, renamed into place by
// Finish, so an existing recording is only replaced when the caller asked for it and a
// recording that stops early (the frame gone, a full disk) still ends as whole records.
// Write may be called from the link's reader thread while another thread starts or finishes.
class ScanRecorder {
 public:
  ScanRecorder() = default;
  // Finishes a recording still open.
  ~ScanRecorder();
  ScanRecorder(const ScanRecorder&) = delete;
  ScanRecorder& operator=(const ScanRecorder&) = delete;

  // Refuses when `path` exists and `overwrite` is false, or when it is not a regular file.
  bool Start(const std::string& path, bool overwrite, std::string* error);
  // Appends one report as received; dropped when no recording is open.
  void Write(const Report& report);
  // Writes out what is buffered and puts the file in place. Records written before a write
  // failure are kept; the failure is reported here.
  bool Finish(std::string* error);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  bool Recording() const;
  std::uint64_t RecordsWritten() const;

 private:
  bool FlushLocked();
  void CloseLocked();

  static constexpr std::size_t kBufferRecords = 64;
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::string path_;
  std::string tempPath_;
  bool overwrite_ = false;
  std::array<std::uint8_t, kBufferRecords * kReportSize> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t written_ = 0;  // whole records known to be in the file
  std::string failure_;
};

}  // namespace ostrel
