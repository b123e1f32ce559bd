#include "calibration/cal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "link/errors.h"

namespace ostrel {

namespace {

constexpr std::size_t kRecordAt = 8;
constexpr std::size_t kRecordSize = sizeof(TwoPointCal);
static_assert(kRecordAt + kRecordSize == kCalFileSize);

using RecordBytes = std::array<std::uint8_t, kRecordSize>;

void PutLe32(std::uint8_t* at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetLe32(const std::uint8_t* at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The record as it lies in memory on the machines that wrote the first files: four
// little-endian int32, then the identity text as UTF-16LE.
RecordBytes RecordToBytes(const TwoPointCal& rec) {
  RecordBytes b{};
  PutLe32(&b[0], rec.x1);
  PutLe32(&b[4], rec.y1);
  PutLe32(&b[8], rec.x2);
  PutLe32(&b[12], rec.y2);
  for (std::size_t i = 0; i < rec.deviceId.size(); ++i) {
    b[16 + 2 * i] = static_cast<std::uint8_t>(rec.deviceId[i] & 0xFF);
    b[17 + 2 * i] = static_cast<std::uint8_t>(rec.deviceId[i] >> 8);
  }
  return b;
}

TwoPointCal BytesToRecord(const RecordBytes& b) {
  TwoPointCal rec;
  rec.x1 = GetLe32(&b[0]);
  rec.y1 = GetLe32(&b[4]);
  rec.x2 = GetLe32(&b[8]);
  rec.y2 = GetLe32(&b[12]);
  for (std::size_t i = 0; i < rec.deviceId.size(); ++i) {
    rec.deviceId[i] = static_cast<char16_t>(b[16 + 2 * i] | (b[17 + 2 * i] << 8));
  }
  return rec;
}

std::int32_t SignedSum(const RecordBytes& b) {
  std::int32_t sum = 0;
  for (std::uint8_t byte : b) sum += static_cast<std::int8_t>(byte);
  return sum;
}

// Reads a user's file of at most `limit` bytes into `bytes`; `bytes` gets one byte more when
// the file is longer. Only regular files are opened (a FIFO or a device never blocks).
bool ReadRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.assign(limit + 1, 0);
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);
  return ok;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The mode a plain create would give: 0666 without the process's umask, read without
// changing it (umask() would race with other threads).
mode_t PlainCreateMode() {
  mode_t mask = 022;
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(f);
  }
  return 0666 & ~mask;
}

}  // namespace

std::int32_t CalRecordChecksum(const TwoPointCal& rec) {
  return SignedSum(RecordToBytes(rec));
}

CalFileBytes EncodeCalFile(const TwoPointCal& rec) {
  const RecordBytes plain = RecordToBytes(rec);
  CalFileBytes file{};
  PutLe32(&file[0], kCalFileVersion);
  PutLe32(&file[4], SignedSum(plain));
  for (std::size_t i = 0; i < kRecordSize; ++i) file[kRecordAt + i] = plain[i] ^ kCalFileMask;
  return file;
}

int DecodeCalFile(const CalFileBytes& bytes, TwoPointCal& out) {
  if (GetLe32(&bytes[0]) != kCalFileVersion) return ERR_CAL_FILE_FORMAT;
  const std::int32_t stored = GetLe32(&bytes[4]);
  RecordBytes plain{};
  for (std::size_t i = 0; i < kRecordSize; ++i) plain[i] = bytes[kRecordAt + i] ^ kCalFileMask;
  out = BytesToRecord(plain);
  return SignedSum(plain) == stored ? kOk : ERR_CAL_FILE_FORMAT;
}

int LoadCalFile(const std::string& path, TwoPointCal& out) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, kCalFileSize, bytes)) return ERR_CAL_FILE_OPEN;
  if (bytes.size() != kCalFileSize) return ERR_CAL_FILE_FORMAT;
  CalFileBytes file{};
  std::memcpy(file.data(), bytes.data(), kCalFileSize);
  return DecodeCalFile(file, out);
}

int SaveCalFile(const std::string& path, const TwoPointCal& rec) {
  if (path.empty()) return ERR_CAL_FILE_OPEN;
  const CalFileBytes file = EncodeCalFile(rec);
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return ERR_CAL_FILE_OPEN;
  bool ok = WriteAll(fd, file.data(), file.size()) && ::fchmod(fd, PlainCreateMode()) == 0 &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return ERR_CAL_FILE_OPEN;
  }
  return kOk;
}

}  // namespace ostrel
