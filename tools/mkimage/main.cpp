// ostrel-mkimage: writes a firmware image file for boot-loader tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_builder.h"

namespace {

// Printed to stdout for --help and appended to the failure messages for a missing --release, a
// missing output file or an unknown option.
constexpr const char* kUsage =
    "usage: ostrel-mkimage --release 0xRRRR [--version NNNN] [--key K] [--seed S]\n"
    "                      [--size BYTES] [--payload BYTES]\n"
    "                      [--break checksum|length-past-end|size-plus-one|size-minus-one]\n"
    "                      OUT.bin\n";

// Returns exit status 2 so that callers can write return Fail(...); every parse, build and write
// error in main ends with this status.
int Fail(const std::string& message) {
  std::fprintf(stderr, "ostrel-mkimage: %s\n", message.c_str());
  return 2;
}

// Whole decimal or 0x-hexadecimal number within [0, max].
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
  // strtoul would accept a sign and turn "-1" into a huge value, so signs are refused here; base 0
  // also reads a leading 0 as octal, so "010" gives 8.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  // ERANGE catches overflow, a non-NUL end rejects trailing text such as "12k", and max bounds
  // each option, e.g. --key 256 fails against 0xFF.
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

bool ParseBreak(const std::string& text, mkimage::Break& out) {
  using mkimage::Break;
  // The comma expression stores the kind and then returns true; on an unknown name out is left as
  // it was.
  if (text == "checksum") return out = Break::kChecksum, true;
  if (text == "length-past-end") return out = Break::kLengthPastEnd, true;
  if (text == "size-plus-one") return out = Break::kSizePlusOne, true;
  if (text == "size-minus-one") return out = Break::kSizeMinusOne, true;
  return false;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may store fewer bytes than asked, so the loop resumes from done; an interrupted call
    // is retried, and a result of 0 counts as failure.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes through a temporary file beside the target, so the target is whole or untouched.
std::string WriteFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // mkstemp needs a writable, NUL-terminated buffer ending in six X characters; keeping it beside
  // the target lets rename replace the target in one step.
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return "cannot create " + tmp + ": " + std::strerror(errno);
  tmp = name.data();
  // mkstemp makes the file private; give it the mode a plain create would have.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 the mode becomes 0644; fsync puts the bytes on disk before rename exposes
  // them.
  bool ok = WriteAll(fd, bytes) && ::fchmod(fd, 0666 & ~mask) == 0 && ::fsync(fd) == 0;
  // Saved because close can overwrite errno.
  const int err = errno;
  // close runs even when ok is already false, so the descriptor is always released, and its
  // failure also counts.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    // If ok is still true, the failure was rename's own errno; the temporary file is removed
    // either way.
    const int why = ok ? errno : err;
    ::unlink(tmp.c_str());
    return "cannot write " + path + ": " + std::strerror(why);
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  mkimage::ImageOptions options;
  bool haveRelease = false;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // Starts-with test: anything not starting with "--", including "-x", is taken as the output
    // path.
    if (arg.rfind("--", 0) != 0) {
      if (!out.empty()) return Fail("more than one output file given");
      out = arg;
      continue;
    }
    if (i + 1 >= argc) return Fail(arg + " needs a value");
    // Every option takes the next argument as its value, even one beginning with "--".
    const std::string value = argv[++i];
    unsigned long n = 0;
    if (arg == "--release") {
      if (!ParseNumber(value, 0xFFFF, n)) return Fail("bad release number: " + value);
      options.release = static_cast<std::uint16_t>(n);
      haveRelease = true;
    } else if (arg == "--version") {
      if (!ParseNumber(value, 9999, n)) return Fail("version must be 0..9999: " + value);
      options.version = static_cast<int>(n);
    } else if (arg == "--key") {
      if (!ParseNumber(value, 0xFF, n)) return Fail("key must be 0..255: " + value);
      options.key = static_cast<std::uint8_t>(n);
    } else if (arg == "--seed") {
      if (!ParseNumber(value, 0xFFFFFFFFul, n)) return Fail("bad seed: " + value);
      options.seed = static_cast<std::uint32_t>(n);
    } else if (arg == "--size") {
      if (!ParseNumber(value, 0xFFFFFFFFul, n)) return Fail("bad size: " + value);
      options.fileSize = static_cast<std::uint32_t>(n);
    } else if (arg == "--payload") {
      if (!ParseNumber(value, 0xFFFFFFFFul, n)) return Fail("bad payload length: " + value);
      options.payload = static_cast<std::uint32_t>(n);
    } else if (arg == "--break") {
      if (!ParseBreak(value, options.breakKind)) return Fail("unknown --break: " + value);
    } else {
      return Fail("unknown option " + arg + "\n" + kUsage);
    }
  }
  if (!haveRelease) return Fail(std::string("--release is required\n") + kUsage);
  if (out.empty()) return Fail(std::string("no output file given\n") + kUsage);

  std::vector<std::uint8_t> image;
  // The file is written only after a successful build, so a build error leaves any existing output
  // untouched.
  if (std::string err = mkimage::BuildImage(options, image); !err.empty()) return Fail(err);
  if (std::string err = WriteFileWhole(out, image); !err.empty()) return Fail(err);
  return 0;
}
