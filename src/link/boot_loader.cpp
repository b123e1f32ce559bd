#include "link/boot_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "link/commands.h"
#include "link/errors.h"
#include "link/firmware_image.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kLoaderGroup = 0xA0;
constexpr std::uint8_t kSubPresence = 0xFF;
constexpr std::uint8_t kSubIdentity = 0x00;
constexpr std::uint8_t kSubBlock = 0x02;
constexpr std::uint8_t kSubEnd = 0x03;

constexpr std::uint32_t kPresenceTimeoutMs = 2000;
constexpr std::uint32_t kIdentityTimeoutMs = 1000;
constexpr std::uint32_t kHeaderTimeoutMs = 10000;
constexpr std::uint32_t kBlockTimeoutMs = 400;
constexpr std::uint32_t kEndTimeoutMs = 2000;
constexpr auto kPauseBeforeEnd = std::chrono::milliseconds(100);

constexpr std::size_t kBlockBytes = 56;
constexpr std::size_t kBlockDataAt = 8;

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

// The size of an open regular file; false for anything that cannot be read as an image.
bool RegularFileSize(const Fd& fd, std::size_t& size) {
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::size_t>(st.st_size);
  return true;
}

bool ReadAll(const Fd& fd, std::size_t size, std::vector<std::uint8_t>& bytes) {
  bytes.assign(size, 0);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank or failed while being read
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the whole file; `sizes` given: the size test comes first, before anything is read.
int LoadImage(const std::string& path, const LoaderSizes* sizes, std::vector<std::uint8_t>& bytes) {
  // Non-blocking so that a FIFO given as the path cannot hang the update.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  std::size_t size = 0;
  if (!RegularFileSize(fd, size)) return ERR_FW_OPEN;
  if (sizes != nullptr) {
    if (int r = CheckImageSize(size, *sizes); r != kOk) return r;
  } else if (size > kImageMaxFileSize) {
    return ERR_FW_SIZE;  // would not fit the engine's image buffer
  }
  if (!ReadAll(fd, size, bytes)) return ERR_FW_OPEN;
  return kOk;
}

Report BuildBlock(const FirmwareImage& image, std::size_t index) {
  Report r = BuildRequest(kLoaderTarget, kLoaderGroup, kSubBlock);
  r[5] = static_cast<std::uint8_t>(index & 0xFF);
  r[6] = static_cast<std::uint8_t>(kBlockBytes);
  const std::size_t from = index * kBlockBytes;
  const std::size_t n = std::min(kBlockBytes, image.payload.size() - from);
  std::copy_n(image.payload.begin() + static_cast<std::ptrdiff_t>(from), n,
              r.begin() + kBlockDataAt);
  return r;
}

}  // namespace

int CBootLoader::QueryLoaderPresence() {
  Report reply{};
  return link_.Request(BuildRequest(kLoaderTarget, kLoaderGroup, kSubPresence), reply,
                       kPresenceTimeoutMs);
}

int CBootLoader::ReadLoaderIdentity() {
  progress_.store(0.0f);
  Report reply{};
  const int r = RequestDone(link_, BuildRequest(kLoaderTarget, kLoaderGroup, kSubIdentity), reply,
                            kIdentityTimeoutMs);
  loaderVersion_ = r == kOk ? reply[5] : 0;
  return r;
}

void CBootLoader::TakeIdentity(LoaderIdentity& out) {
  const LinkIdentity link = link_.Identity();
  const std::lock_guard lock(identityMutex_);
  identity_.productId = link.productId;
  identity_.vendorId = link.vendorId;
  identity_.releaseNumber = link.releaseNumber;
  identity_.devicePath = link.devicePath;
  identity_.loaderVersion = loaderVersion_;
  identity_.expected = ExpectedSizesFor(link.releaseNumber);
  out = identity_;
}

LoaderIdentity CBootLoader::Identity() const {
  const std::lock_guard lock(identityMutex_);
  return identity_;
}

LoaderSizes CBootLoader::ExpectedSizes() const {
  const std::lock_guard lock(identityMutex_);
  return identity_.expected;
}

int CBootLoader::SendImageHeader(const std::string& path) {
  const LoaderSizes expected = ExpectedSizes();
  std::vector<std::uint8_t> file;
  if (int r = LoadImage(path, &expected, file); r != kOk) return r;
  FirmwareImage image;
  if (int r = CheckFirmwareImage(file, expected, image); r != kOk) return r;

  Report reply{};
  const int r =
      link_.Request(BuildImageHeaderRequest(image, ImageHeaderDateTime()), reply, kHeaderTimeoutMs);
  if (r != kOk) return r;
  return reply[5] == 1 ? kOk : ERR_FW_REJECTED;
}

int CBootLoader::SendImage(const std::string& path, int blockDelayMs) {
  // Opening the file is the one failure here that is not the link's; it keeps its own code.
  std::vector<std::uint8_t> file;
  if (int r = LoadImage(path, nullptr, file); r != kOk) return r;
  FirmwareImage image;
  if (int r = ReadFirmwareImage(file, ExpectedSizes().lengthBytes, image); r != kOk) return r;

  const std::size_t n = (image.payload.size() + kBlockBytes - 1) / kBlockBytes;
  blocksSent_.store(0);
  blockCount_.store(static_cast<int>(n));
  const auto delay = std::chrono::milliseconds(std::max(blockDelayMs, 0));
  Report reply{};
  for (std::size_t i = 0; i < n; ++i) {
    if (int r = link_.Request(BuildBlock(image, i), reply, kBlockTimeoutMs); r != kOk) return r;
    blocksSent_.store(static_cast<int>(i + 1));
    // Whole percent steps, so that only the end of the transfer can read exactly 100.
    progress_.store(static_cast<float>(i * 100 / n));
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  }

  std::this_thread::sleep_for(kPauseBeforeEnd);
  if (int r =
          link_.Request(BuildRequest(kLoaderTarget, kLoaderGroup, kSubEnd), reply, kEndTimeoutMs);
      r != kOk) {
    return r;
  }
  // A loader that found the image bad answers the end "not done"; reporting that as a
  // finished update would leave the frame without firmware and the user none the wiser.
  if (reply[2] == 0x02) return ERR_FW_REJECTED;
  progress_.store(100.0f);
  return kOk;
}

CBootLoader& GetBootLoader() {
  static CBootLoader loader(GetHidLink());
  return loader;
}

}  // namespace ostrel
