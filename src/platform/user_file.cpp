/*
 * Reads a whole file with limits on what it will accept. The file is opened without blocking,
 * fstat is checked on the open descriptor, and non-regular or oversized files are refused. The
 * content is read into a buffer that doubles up to one byte more than the limit, so filling that
 * extra byte shows the file is too large. Refuse and SystemFailure build the failing UserFile
 * values, and Fd closes the descriptor on every return path.
 */
#include "platform/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ostrel {
namespace {

// A refused file keeps its bytes empty; `size` is passed only where the size was already known.
UserFile Refuse(UserFileError error, std::string message, std::uint64_t size = 0) {
  UserFile f;
  f.error = error;
  f.message = std::move(message);
  f.size = size;
  return f;
}

UserFile SystemFailure(UserFileError error, const std::string& path, int code,
                       std::uint64_t size = 0) {
  UserFile f = Refuse(error, path + ": " + std::strerror(code), size);
  f.systemError = code;
  return f;
}

// `size` 0: the file grew past the limit while it was read.
std::string TooLarge(const std::string& path, std::uint64_t size, std::size_t maxBytes) {
  const std::string limit = std::to_string(maxBytes);
  // Size 0 is the case where the file grew while it was being read, so no byte count can be given.
  if (size == 0) return path + ": too large (more than " + limit + " bytes)";
  return path + ": too large (" + std::to_string(size) + " bytes, at most " + limit + ")";
}

// Closes the descriptor when it goes out of scope, so each early return in ReadUserFile releases
// it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

UserFile ReadUserFile(const std::string& path, std::size_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return SystemFailure(UserFileError::kOpen, path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return SystemFailure(UserFileError::kOpen, path, errno);
  }
  // The test runs on the opened descriptor, so the checked file is the one that is read, even if
  // the name now points elsewhere.
  if (!S_ISREG(st.st_mode)) {
    return Refuse(UserFileError::kNotRegular, path + ": not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > maxBytes) {
    return Refuse(UserFileError::kTooLarge, TooLarge(path, size, maxBytes), size);
  }

  // st_size is only a hint (files under /proc say 0, a file may change while it is read):
  // read to the end, but never past one byte more than the limit.
  const std::size_t cap = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  UserFile f;
  f.size = size;
  // An unchanged file fits in size+1 bytes, so the next read returns 0 without a resize; at least
  // 4096 bytes are used for /proc files that report size 0. With a limit of 8 MiB such a file
  // starts at 4096 bytes and doubles as needed.
  f.bytes.resize(std::min(cap, std::max<std::size_t>(static_cast<std::size_t>(size) + 1, 4096)));
  std::size_t done = 0;
  for (;;) {
    if (done == f.bytes.size()) {
      // Filling all of the extra byte means the file holds more than maxBytes.
      if (done == cap) return Refuse(UserFileError::kTooLarge, TooLarge(path, 0, maxBytes));
      f.bytes.resize(std::min(cap, f.bytes.size() * 2));
    }
    const ssize_t n = ::read(fd.get(), f.bytes.data() + done, f.bytes.size() - done);
    // A read interrupted by a signal is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SystemFailure(UserFileError::kRead, path, errno, size);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The buffer is trimmed to the bytes actually read, so the unused part of the last doubling is
  // dropped.
  f.bytes.resize(done);
  return f;
}

}  // namespace ostrel
