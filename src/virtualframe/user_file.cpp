/*
 * Reads a named file whole into a string. It refuses anything that is not a regular file or that
 * holds more than a given cap, and Fail turns each refusal into one "path: reason" line.
 * Descriptor closes the file on every return path.
 */
#include "virtualframe/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ostrel::vf {

namespace {

// Always returns false, so callers can return its result directly. error may be null.
bool Fail(std::string* error, const std::string& path, const std::string& why) {
  if (error != nullptr) *error = path + ": " + why;
  return false;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool ReadUserFile(const std::string& path, std::size_t maxBytes, std::string& out,
                  std::string* error) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO with no writer before the type check
  // below rejects it.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Fail(error, path, std::strerror(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Fail(error, path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(error, path, "not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    return Fail(error, path,
                "larger than " + std::to_string(maxBytes) + " bytes (" +
                    std::to_string(static_cast<long long>(st.st_size)) + ")");
  }
  // Room for one byte past the size seen, so a file that grew meanwhile is noticed, not cut.
  std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (true) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(error, path, std::strerror(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // Counts the bytes actually read, so a file that grew past the cap after fstat is still
    // refused.
    if (got > maxBytes) {
      return Fail(error, path, "larger than " + std::to_string(maxBytes) + " bytes");
    }
    // A full buffer doubles, but never past maxBytes + 1. Example: a 10-byte file with cap 100
    // starts with 11 bytes of room; if it grew, the room goes to 22, then 44, 88, and at most 101,
    // so one byte over the cap is enough to notice.
    if (got == text.size()) text.resize(std::min(text.size() * 2, maxBytes + 1));
  }
  // Drops the spare byte kept for growth.
  text.resize(got);
  out = std::move(text);
  return true;
}

}  // namespace ostrel::vf
