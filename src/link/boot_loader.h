// CBootLoader: the firmware-update engine. Checks a "*.bin" image against the boot loader it
// talks to, sends the header, then the payload in 56-byte blocks, and publishes progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/hid_link.h"

namespace ostrel {

// The file sizes a boot loader accepts, chosen by its release number.
struct LoaderSizes {
  int sizes[2] = {0, 0};  // a second size of 0 means "only one"
  int lengthBytes = 3;    // width of the payload length field in the header
  bool recognised = true;
};
inline constexpr int kUnrecognisedLoaderSize = 32767;
LoaderSizes ExpectedSizesFor(std::uint16_t releaseNumber);
// The boot-loader releases whose image sizes are known.
inline constexpr std::uint16_t kKnownLoaderReleases[] = {0x1305, 0x1410, 0x1507, 0x1606,
                                                         0x1809, 0x1812, 0x1910};

struct LoaderIdentity {
  std::uint16_t productId = 0;
  std::uint16_t vendorId = 0;
  std::uint16_t releaseNumber = 0;
  int loaderVersion = 0;
  std::string devicePath;
  LoaderSizes expected;
};

class CBootLoader {
 public:
  explicit CBootLoader(CHidLink& link) : link_(link) {}

  int QueryLoaderPresence();
  int ReadLoaderIdentity();
  void TakeIdentity(LoaderIdentity& out);
  // 0, ERR_FW_OPEN .. ERR_FW_OTHER_LOADER, or a link error.
  int SendImageHeader(const std::string& path);
  // 0, a link error, or ERR_FW_REJECTED when the loader answers the end "not done" (it found
  // the image bad); progress reaches exactly 100 only when the loader took the image.
  int SendImage(const std::string& path, int blockDelayMs);

  float Progress() const { return progress_.load(); }
  // The blocks of the last SendImage the loader answered, and how many it has: a transfer that
  // broke off stopped at block BlocksSent() (0-based) of BlockCount().
  int BlocksSent() const { return blocksSent_.load(); }
  int BlockCount() const { return blockCount_.load(); }
  LoaderIdentity Identity() const;

 private:
  LoaderSizes ExpectedSizes() const;

  CHidLink& link_;
  std::atomic<float> progress_{0.0f};
  std::atomic<int> blocksSent_{0};
  std::atomic<int> blockCount_{0};
  int loaderVersion_ = 0;
  // The home page takes the identity on the UI thread while a transfer may read it on the
  // update page's worker.
  mutable std::mutex identityMutex_;
  LoaderIdentity identity_;
};

// The process-wide engine on the process-wide link.
CBootLoader& GetBootLoader();

}  // namespace ostrel
