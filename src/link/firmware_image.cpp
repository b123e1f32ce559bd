/*
 * Checks a firmware image file before the boot loader gets it, and builds the request that
 * announces it. ExpectedSizesFor turns a loader release into the file sizes it accepts and the
 * width of the header's length field. CheckFirmwareImage then runs the size test, reads the header
 * and payload, and tests the checksum, in that order. CheckImageForKnownLoaders repeats that for
 * each known release to say why a file fits none. Header fields sit at fixed offsets, each XORed
 * with the key byte at offset 69.
 */
#include "link/firmware_image.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "link/commands.h"
#include "link/errors.h"

namespace ostrel {

namespace {

constexpr std::uint8_t kLoaderGroup = 0xA0;
constexpr std::size_t kDateTimeAt = 36;
constexpr std::size_t kDateTimeMax = 19;

// The payload length the header gives, 2 or 3 bytes wide, each stored XOR the key.
std::uint32_t StoredPayloadLength(std::span<const std::uint8_t> file, int lengthBytes) {
  // The caller must have checked that the file reaches past offset 69. Example: key 0x5A with
  // bytes 64 and 65 holding 0x5A and 0x5B gives a 2-byte length of 0x0100, that is 256.
  const std::uint8_t k = file[kImageKeyAt];
  const auto plain = [&](std::size_t at) -> std::uint32_t { return file[at] ^ k; };
  if (lengthBytes == 2) return plain(65) << 8 | plain(64);
  return plain(65) << 16 | plain(64) << 8 | plain(63);
}

}  // namespace

UserFile ReadFirmwareFile(const std::string& path) {
  return ReadUserFile(path, kImageMaxFileSize);
}

LoaderSizes ExpectedSizesFor(std::uint16_t releaseNumber) {
  LoaderSizes s;
  switch (releaseNumber) {
    // Release 0x1507 is the only one with a second accepted size; every other slot stays 0.
    case 0x1305:
      s.sizes[0] = 53248;
      break;
    case 0x1410:
      s.sizes[0] = 55296;
      break;
    case 0x1507:
      s.sizes[0] = 65536;
      s.sizes[1] = 55296;
      break;
    case 0x1606:
      s.sizes[0] = 131072;
      break;
    case 0x1809:
      s.sizes[0] = 262144;
      break;
    case 0x1812:
      s.sizes[0] = 245760;
      break;
    case 0x1910:
      s.sizes[0] = 129024;
      break;
    default:
      s.sizes[0] = kUnrecognisedLoaderSize;
      s.recognised = false;
      break;
  }
  const int first = s.sizes[0];
  // The width follows the first size. A 65536-byte loader (0x1507) gets a 2-byte field; a
  // 131072-byte one (0x1606), or the unrecognised marker, gets 3.
  s.lengthBytes = (first == 53248 || first == 55296 || first == 65536) ? 2 : 3;
  return s;
}

int ReadFirmwareImage(std::span<const std::uint8_t> file, int lengthBytes, FirmwareImage& out) {
  // 256 bytes cover every header offset read below (63 to 89), so no read goes out of bounds.
  if (file.size() < kImagePayloadAt) return ERR_FW_CORRUPT;
  FirmwareImage img;
  std::copy_n(file.begin() + kImageLengthAt, img.stored.size(), img.stored.begin());
  const std::uint8_t k = file[kImageKeyAt];
  const auto plain = [&](std::size_t at) -> std::uint32_t { return file[at] ^ k; };
  img.key = k;
  img.payloadLength = StoredPayloadLength(file, lengthBytes);
  img.storedChecksum = static_cast<std::uint16_t>(plain(67) << 8 | plain(66));
  // The subtraction cannot wrap because the file is at least 256 bytes. A 1024-byte file allows a
  // payload of at most 768 bytes.
  if (img.payloadLength == 0 || img.payloadLength > file.size() - kImagePayloadAt) {
    return ERR_FW_CORRUPT;
  }
  const auto first = file.begin() + kImagePayloadAt;
  img.payload.assign(first, first + img.payloadLength);
  out = std::move(img);
  return kOk;
}

std::uint16_t PayloadSum(const FirmwareImage& image) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : image.payload) sum += b;
  // Truncation keeps only the low 16 bits. For example, 300 bytes of 0xFF sum to 0x12AD4, which
  // becomes 0x2AD4.
  return static_cast<std::uint16_t>(sum);
}

bool ChecksumMatches(const FirmwareImage& image) {
  // Example: a payload sum of 0x2AD4 needs a stored checksum of 0xD52C, since the two add to
  // 0x10000, which is 0 in 16 bits.
  return static_cast<std::uint16_t>(PayloadSum(image) + image.storedChecksum) == 0;
}

int CheckImageSize(std::size_t fileSize, const LoaderSizes& sizes) {
  // The size an unknown loader is given only marks it; no file is meant for such a loader.
  if (!sizes.recognised) return ERR_FW_OTHER_LOADER;
  for (int s : sizes.sizes) {
    // Zero marks an unused slot and never matches.
    if (s > 0 && fileSize == static_cast<std::size_t>(s)) return kOk;
  }
  return ERR_FW_SIZE;
}

int CheckFirmwareImage(std::span<const std::uint8_t> file, const LoaderSizes& sizes,
                       FirmwareImage& out) {
  // The size test comes first, so an unknown loader or a wrong size is reported before any header
  // byte is read.
  if (int r = CheckImageSize(file.size(), sizes); r != kOk) return r;
  FirmwareImage img;
  if (int r = ReadFirmwareImage(file, sizes.lengthBytes, img); r != kOk) return r;
  if (!ChecksumMatches(img)) return ERR_FW_CORRUPT;
  out = std::move(img);
  return kOk;
}

int CheckImageForKnownLoaders(std::span<const std::uint8_t> file, std::string& why) {
  std::string sizes;
  std::string corrupt;
  for (std::uint16_t release : kKnownLoaderReleases) {
    const LoaderSizes expected = ExpectedSizesFor(release);
    for (int s : expected.sizes) {
      // Sizes are gathered before the size test, so the message lists every release looked at.
      if (s > 0 && sizes.find(std::to_string(s)) == std::string::npos) {
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(s);
      }
    }
    if (CheckImageSize(file.size(), expected) != kOk) continue;
    FirmwareImage image;
    if (CheckFirmwareImage(file, expected, image) == kOk) return kOk;
    // Only the first release whose size fits gives the reason; later ones only get a chance to
    // accept the file.
    if (!corrupt.empty()) continue;
    // The first loader that takes the size says what is wrong with the rest.
    if (file.size() < kImagePayloadAt) {
      corrupt = "too short for its header";
    } else if (ReadFirmwareImage(file, expected.lengthBytes, image) != kOk) {
      const std::uint32_t length = StoredPayloadLength(file, expected.lengthBytes);
      corrupt = length == 0 ? "its payload is empty"
                            : "its payload length " + std::to_string(length) +
                                  " runs past the end of the file";
    } else {
      char text[96];
      std::snprintf(text, sizeof text,
                    "its checksum 0x%04X does not match its payload (which needs 0x%04X)",
                    image.storedChecksum,
                    static_cast<unsigned>(static_cast<std::uint16_t>(0x10000 - PayloadSum(image))));
      corrupt = text;
    }
  }
  if (!corrupt.empty()) {
    why = corrupt;
    return ERR_FW_CORRUPT;
  }
  why = std::to_string(file.size()) + " bytes: no known boot loader takes an image of this size (" +
        sizes + " bytes)";
  return ERR_FW_SIZE;
}

Report BuildImageHeaderRequest(const FirmwareImage& image, const std::string& dateTime) {
  Report r = BuildRequest(kLoaderTarget, kLoaderGroup, 0x01);
  // The header fields go out as stored in the file, still XORed with the key; the key itself
  // travels in byte 5.
  r[5] = image.key;
  r[6] = image.StoredByte(66);
  r[7] = image.StoredByte(67);
  r[8] = image.StoredByte(kImageHeaderByteAt);
  for (std::size_t i = 0; i < kImageBlockSize; ++i) r[9 + i] = image.StoredByte(kImageBlockAt + i);
  r[32] = 0xAA;
  r[33] = image.StoredByte(63);
  r[34] = image.StoredByte(64);
  r[35] = image.StoredByte(65);
  const std::size_t n = std::min(dateTime.size(), kDateTimeMax);
  std::copy_n(dateTime.begin(), n, r.begin() + kDateTimeAt);  // byte 36 + n stays 0
  return r;
}

std::string ImageHeaderDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's struct rather than shared static storage.
  localtime_r(&now, &local);
  return ImageHeaderDateTime(local);
}

std::string ImageHeaderDateTime(const std::tm& local) {
  // Numbers only, never strftime's %X: its form follows the locale (a 12-hour time, or Chinese
  // characters the 19-byte field would cut in half), and the desktop tool runs under the user's.
  char buf[64];
  const int n =
      std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // snprintf returns the length it wanted, so the result is clamped to the buffer and an error
  // gives an empty string; normal output is 19 characters.
  return std::string(buf, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buf - 1) : 0);
}

}  // namespace ostrel
