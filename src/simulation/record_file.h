// "data.dat", the recorded raw scan data: 64-byte records exactly as the frame sent them, no
// header. RecordFile reads one for replay, record by record in either direction;
// ScanRecorder writes one from the frame's live output.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/whole_file.h"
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
  // blocks the replay), and only one whose first records are the frame's raw scan output:
  // nearly all of the five kinds, each table record inside its table, a frame end among them.
  // `error` gets one line on why not.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whole records in the file when it was opened; a cut-off last record does not count.
  std::uint64_t Records() const { return records_; }
  // Record number `index`; false past the last whole record or when the read fails.
  bool Read(std::uint64_t index, Report& out);

 private:
  static constexpr std::size_t kBufferRecords = 256;
  // Records checked when the file is opened: more than the longest scanned frame.
  static constexpr std::size_t kCheckedRecords = 16384;
  int fd_ = -1;
  std::uint64_t records_ = 0;
  std::array<std::uint8_t, kBufferRecords * kReportSize> buffer_{};
  std::uint64_t bufferFirst_ = 0;  // record number of buffer_[0]
  std::uint64_t bufferCount_ = 0;
};

// Writes a recording through the tool's one file writer (platform/whole_file.h): into a
// temporary file beside the target, put in place by Finish only when every record was written,
// so an existing recording is replaced only when the caller asked for it, and a recording that
// a full disk cuts short never replaces it. Write may be called from the link's reader thread
// while another thread starts or finishes.
class ScanRecorder {
 public:
  ScanRecorder() = default;
  // Abandons a recording not finished.
  ~ScanRecorder();
  ScanRecorder(const ScanRecorder&) = delete;
  ScanRecorder& operator=(const ScanRecorder&) = delete;

  // Refuses when `path` exists and `overwrite` is false, or when it is not a regular file.
  bool Start(const std::string& path, bool overwrite, std::string* error);
  // Appends one report as received; dropped when no recording is open.
  void Write(const Report& report);
  // Writes out what is buffered and puts the file in place. After a failed write nothing is
  // put in place: the target stays as it was and the failure is reported here.
  bool Finish(std::string* error);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  bool Recording() const;
  std::uint64_t RecordsWritten() const;

 private:
  void FlushLocked();

  static constexpr std::size_t kBufferRecords = 64;
  mutable std::mutex mutex_;
  WholeFileWriter file_;
  std::array<std::uint8_t, kBufferRecords * kReportSize> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t written_ = 0;  // records handed to the file
  bool failed_ = false;
};

}  // namespace ostrel
