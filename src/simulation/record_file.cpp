#include "simulation/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ostrel {

namespace {

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// So that the rename survives a power cut, not just the data.
void SyncFolder(const std::string& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Puts `from` at `to`; without `replace` an existing `to` is never touched.
bool PlaceFile(const std::string& from, const std::string& to, bool replace, int& error) {
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    error = errno;
    return false;
  }
  // A file system without the no-replace rename: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) {
    error = errno;
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool RecordFile::Open(const std::string& path, std::string* error) {
  Close();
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
  fd_ = fd;
  records_ = static_cast<std::uint64_t>(st.st_size) / kReportSize;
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
  if (index < bufferFirst_ || index >= bufferFirst_ + bufferCount_) {
    // Forward reads fill the buffer from the record on, backward reads up to it.
    const std::uint64_t first = index < bufferFirst_
                                    ? (index + 1 >= kBufferRecords ? index + 1 - kBufferRecords : 0)
                                    : index;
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
    bufferCount_ = got / kReportSize;
    if (index >= bufferFirst_ + bufferCount_) return false;
  }
  std::memcpy(out.data(), buffer_.data() + (index - bufferFirst_) * kReportSize, kReportSize);
  return true;
}

ScanRecorder::~ScanRecorder() {
  if (Recording()) Finish(nullptr);
}

bool ScanRecorder::Start(const std::string& path, bool overwrite, std::string* error) {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    SetError(error, "a recording to " + path_ + " is still open");
    return false;
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      SetError(error, path + " exists and is not a regular file");
      return false;
    }
    if (!overwrite) {
      SetError(error, path + " already exists and is kept");
      return false;
    }
  }
  std::vector<char> temp(path.begin(), path.end());
  for (const char c : std::string(".XXXXXX")) temp.push_back(c);
  temp.push_back('\0');
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(error, SystemError("cannot create a recording beside " + path, errno));
    return false;
  }
  ::fchmod(fd, 0644);
  fd_ = fd;
  path_ = path;
  tempPath_ = temp.data();
  overwrite_ = overwrite;
  buffered_ = 0;
  written_ = 0;
  failure_.clear();
  return true;
}

void ScanRecorder::Write(const Report& report) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  if (!failure_.empty()) return;
  std::memcpy(buffer_.data() + buffered_ * kReportSize, report.data(), kReportSize);
  if (++buffered_ == kBufferRecords) FlushLocked();
}

bool ScanRecorder::FlushLocked() {
  const std::size_t want = buffered_ * kReportSize;
  std::size_t done = 0;
  while (done < want) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = SystemError("writing " + path_ + " stopped after " +
                                 std::to_string(written_ + done / kReportSize) + " records",
                             n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  written_ += done / kReportSize;
  buffered_ = 0;
  return failure_.empty();
}

void ScanRecorder::CloseLocked() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ScanRecorder::Finish(std::string* error) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    SetError(error, "no recording is open");
    return false;
  }
  if (failure_.empty() && buffered_ > 0) FlushLocked();
  // A failed write may have left part of a record: keep whole records only.
  if (!failure_.empty()) {
    if (::ftruncate(fd_, static_cast<off_t>(written_ * kReportSize)) != 0) {
      failure_ += "; " + std::string(std::strerror(errno));
    }
  }
  const bool synced = ::fsync(fd_) == 0;
  const int syncError = errno;
  CloseLocked();
  int placeError = 0;
  if (!PlaceFile(tempPath_, path_, overwrite_, placeError)) {
    SetError(error,
             SystemError("the recording stays in " + tempPath_ + ", not " + path_, placeError));
    return false;
  }
  SyncFolder(path_);
  if (!failure_.empty()) {
    SetError(error, failure_);
    return false;
  }
  if (!synced) {
    SetError(error, SystemError("writing " + path_, syncError));
    return false;
  }
  return true;
}

void ScanRecorder::Abandon() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  CloseLocked();
  ::unlink(tempPath_.c_str());
}

bool ScanRecorder::Recording() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

std::uint64_t ScanRecorder::RecordsWritten() const {
  std::lock_guard lock(mutex_);
  return written_ + buffered_;
}

}  // namespace ostrel
