// Firmware image files of any content against every known boot loader.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "link/errors.h"
#include "link/firmware_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  for (std::uint16_t release : {0x1305, 0x1507, 0x1809, 0x4242}) {
    const ostrel::LoaderSizes sizes = ostrel::ExpectedSizesFor(release);
    ostrel::FirmwareImage image;
    if (ostrel::ReadFirmwareImage(file, sizes.lengthBytes, image) == ostrel::kOk) {
      if (image.payload.size() != image.payloadLength || image.payloadLength == 0 || size < 256 ||
          image.payloadLength > size - 256) {
        std::abort();
      }
      ostrel::BuildImageHeaderRequest(image, "2026/12/15 10:00:00");
    }
    ostrel::CheckFirmwareImage(file, sizes, image);
  }
  // The check before any frame is asked says why whenever it refuses.
  std::string why;
  if (ostrel::CheckImageForKnownLoaders(file, why) != ostrel::kOk && why.empty()) std::abort();
  return 0;
}
