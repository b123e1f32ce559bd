/*
 * Reads and writes recordings of 64-byte records. RecordFile::Open accepts a file only after a
 * check of up to kCheckedRecords records from its start, and Read then serves records from a
 * 256-record window that pread reloads around each miss. ScanRecorder batches reports in a
 * 64-record buffer under its mutex and hands each full batch to the WholeFileWriter; one failed
 * write stops all further writing, and Finish flushes the rest and commits.
 */
#include "simulation/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "simulation/scan_records.h"

namespace ostrel {

namespace {

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::string Hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v);
  return buf;
}

// Why the first records are not the frame's raw scan output, or empty when they are: nearly all
// of a kind the frame sends, every table record inside its table, and a frame end among them.
std::string WhyNoRecording(const std::uint8_t* records, std::size_t count) {
  // other counts the records of no scan kind, and firstOther is the index of the first of them.
  std::size_t other = 0;
  std::size_t firstOther = count;
  bool frameEnd = false;
  for (std::size_t i = 0; i < count; ++i) {
    switch (records[i * kReportSize]) {
      case kRecordTouchReport:
      case kRecordBeamLevels:
      case kRecordSecondTable:
      case kRecordFrameOutlines:
        break;
      case kRecordFrameEnd:
        frameEnd = true;
        break;
      default:
        if (other++ == 0) firstOther = i;
        break;
    }
  }
  // A few reports of other kinds may come between the scan records; most other files start
  // with one and hold hardly any record of the five kinds.
  if (other * 10 > count) {
    // More than one record in ten of other kinds refuses the file: of 16384 checked records, 1639
    // such records refuse it and 1638 pass.
    return std::to_string(other) + " of its first " + std::to_string(count) +
           " records are of no scan kind (record " + std::to_string(firstOther + 1) + ": 0x" +
           Hex(records[firstOther * kReportSize]) + ")";
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* r = records + i * kReportSize;
    // The table offset is the little-endian 16-bit value in bytes 2 and 3: bytes 0x10 0x02 give
    // 528.
    const std::size_t offset = r[2] + 256U * r[3];
    const bool beams = r[0] == kRecordBeamLevels || r[0] == kRecordSecondTable;
    if (beams && offset >= kBeamTableSize) {
      return "record " + std::to_string(i + 1) + " puts beam values at offset " +
             std::to_string(offset) + ", past the largest beam table (" +
             std::to_string(kBeamTableSize) + ")";
    }
    if (r[0] == kRecordFrameOutlines && offset >= kOutlineTableSize) {
      return "record " + std::to_string(i + 1) + " puts outlines at offset " +
             std::to_string(offset) + ", past the outline table (" +
             std::to_string(kOutlineTableSize) + ")";
    }
  }
  // Reached only when the kinds and the offsets passed, so a missing frame end is the last reason
  // checked.
  if (!frameEnd) return "none of its first " + std::to_string(count) + " records ends a frame";
  return {};
}

}  // namespace

bool RecordFile::Open(const std::string& path, std::string* error) {
  Close();
  // O_NONBLOCK keeps the open from waiting on a FIFO before fstat can reject it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    SetError(error, SystemError("cannot open " + path, errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, path + " is not a regular file");
    return false;
  }
  // A trailing partial record is ignored: a 130-byte file holds 2 records.
  const std::uint64_t records = static_cast<std::uint64_t>(st.st_size) / kReportSize;
  if (records == 0) {
    ::close(fd);
    SetError(error, path + " is no recording of raw scan data: it holds no whole 64-byte record");
    return false;
  }
  // The records have no header: a recording is told from other files by what its records hold.
  std::vector<std::uint8_t> head(std::min<std::uint64_t>(records, kCheckedRecords) * kReportSize);
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    // A read interrupted by a signal is retried; end of file or another error ends the loop with
    // got short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const std::string why = got < head.size()
                              ? std::string("it could not be read")
                              : WhyNoRecording(head.data(), head.size() / kReportSize);
  if (!why.empty()) {
    ::close(fd);
    SetError(error, path + " is no recording of raw scan data: " + why);
    return false;
  }
  fd_ = fd;
  records_ = records;
  bufferFirst_ = 0;
  bufferCount_ = 0;
  return true;
}

void RecordFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  records_ = 0;
  bufferCount_ = 0;
}

bool RecordFile::Read(std::uint64_t index, Report& out) {
  if (fd_ < 0 || index >= records_) return false;
  // A miss below the window is a backward read; any other miss, including the first read with an
  // empty window, loads forward from the record.
  if (index < bufferFirst_ || index >= bufferFirst_ + bufferCount_) {
    // Forward reads fill the buffer from the record on, backward reads up to it.
    const std::uint64_t first = index < bufferFirst_
                                    ? (index + 1 >= kBufferRecords ? index + 1 - kBufferRecords : 0)
                                    : index;
    // A backward miss ends the window at the record: with the window at 1000, reading 999 loads
    // 744..999, and reading 100 loads 0..255. The count never reaches past the last whole record.
    const std::uint64_t count = std::min<std::uint64_t>(kBufferRecords, records_ - first);
    std::size_t got = 0;
    const std::size_t want = static_cast<std::size_t>(count) * kReportSize;
    while (got < want) {
      const ssize_t n = ::pread(fd_, buffer_.data() + got, want - got,
                                static_cast<off_t>(first * kReportSize + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank or failed: what was read still counts
      got += static_cast<std::size_t>(n);
    }
    bufferFirst_ = first;
    // Only whole records received count, so a short read shrinks the window and may leave the
    // wanted record outside it.
    bufferCount_ = got / kReportSize;
    if (index >= bufferFirst_ + bufferCount_) return false;
  }
  std::memcpy(out.data(), buffer_.data() + (index - bufferFirst_) * kReportSize, kReportSize);
  return true;
}

ScanRecorder::~ScanRecorder() {
  Abandon();
}

bool ScanRecorder::Start(const std::string& path, bool overwrite, std::string* error) {
  std::lock_guard lock(mutex_);
  // A second Start fails while the writer is still open.
  if (file_.IsOpen()) {
    SetError(error, "a recording to " + file_.Path() + " is still open");
    return false;
  }
  std::string why;
  if (!file_.Open(path, overwrite ? WholeFileWriter::kReplace : WholeFileWriter::kKeep, why)) {
    SetError(error, why);
    return false;
  }
  buffered_ = 0;
  written_ = 0;
  failed_ = false;
  return true;
}

void ScanRecorder::Write(const Report& report) {
  std::lock_guard lock(mutex_);
  // After a failed write every later report is dropped, so nothing is appended after the records
  // that were lost.
  if (!file_.IsOpen() || failed_) return;
  std::memcpy(buffer_.data() + buffered_ * kReportSize, report.data(), kReportSize);
  if (++buffered_ == kBufferRecords) FlushLocked();
}

void ScanRecorder::FlushLocked() {
  const std::string_view bytes(reinterpret_cast<const char*>(buffer_.data()),
                               buffered_ * kReportSize);
  if (file_.Write(bytes)) {
    written_ += buffered_;
  } else {
    // The failed batch is dropped with the buffer, and written_ is not increased.
    failed_ = true;
  }
  buffered_ = 0;
}

bool ScanRecorder::Finish(std::string* error) {
  std::lock_guard lock(mutex_);
  if (!file_.IsOpen()) {
    SetError(error, "no recording is open");
    return false;
  }
  // The last partial batch goes out before the commit; after a failure nothing more is written.
  if (!failed_ && buffered_ > 0) FlushLocked();
  const std::string path = file_.Path();
  std::string why;
  if (file_.Commit(why)) return true;
  // When a write failed, the message also says how many records reached the file.
  SetError(error, why + (failed_ ? " (after " + std::to_string(written_) + " records)" : "") +
                      "; nothing recorded, " + path + " is as it was");
  return false;
}

void ScanRecorder::Abandon() {
  std::lock_guard lock(mutex_);
  file_.Abandon();
}

bool ScanRecorder::Recording() const {
  std::lock_guard lock(mutex_);
  return file_.IsOpen();
}

std::uint64_t ScanRecorder::RecordsWritten() const {
  std::lock_guard lock(mutex_);
  return written_ + buffered_;
}

}  // namespace ostrel
