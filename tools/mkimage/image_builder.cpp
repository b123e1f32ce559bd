/*
 * Builds a test image for a loader release in memory: the release picks the allowed file sizes,
 * pseudo-random bytes seeded from the options fill the payload from offset 256, and a header
 * carries the length, a 16-bit checksum, a key byte and a tag with the version. The length and
 * checksum are stored XORed with the key. Each break kind changes one value by one, so an image is
 * wrong in a single known way. An empty return string means success; on error, out is left
 * unchanged.
 */
#include "image_builder.h"

#include <algorithm>
#include <random>

namespace mkimage {

namespace {

constexpr std::uint32_t kPayloadAt = 256;
constexpr std::size_t kLengthAt = 63;
constexpr std::size_t kChecksumAt = 66;
constexpr std::size_t kKeyAt = 69;
constexpr std::size_t kBlockAt = 70;

// Packs two decimal digits into one byte, one digit per nibble: 42 becomes 0x42.
std::uint8_t Bcd(int twoDigits) {
  return static_cast<std::uint8_t>((twoDigits / 10) << 4 | (twoDigits % 10));
}

}  // namespace

std::vector<std::uint32_t> AcceptedSizes(std::uint16_t release) {
  switch (release) {
    case 0x1305:
      return {53248};
    case 0x1410:
      return {55296};
    case 0x1507:
      return {65536, 55296};
    case 0x1606:
      return {131072};
    case 0x1809:
      return {262144};
    case 0x1812:
      return {245760};
    case 0x1910:
      return {129024};
    default:
      return {};
  }
}

// Unknown releases fall back to three bytes.
int LengthFieldBytes(std::uint16_t release) {
  const auto sizes = AcceptedSizes(release);
  if (sizes.empty()) return 3;
  const std::uint32_t first = sizes.front();
  return (first == 53248 || first == 55296 || first == 65536) ? 2 : 3;
}

std::string BuildImage(const ImageOptions& o, std::vector<std::uint8_t>& out) {
  if (o.version < 0 || o.version > 9999) return "version must be 0..9999";
  const auto sizes = AcceptedSizes(o.release);
  if (sizes.empty()) return "unknown loader release";
  std::uint32_t size = sizes.front();
  if (o.fileSize) {
    if (std::find(sizes.begin(), sizes.end(), *o.fileSize) == sizes.end()) {
      return "this loader release does not accept that size";
    }
    size = *o.fileSize;
  }
  // Break sizes are applied after the accepted-size check, so the file is one byte off a size the
  // release accepts.
  if (o.breakKind == Break::kSizePlusOne) ++size;
  if (o.breakKind == Break::kSizeMinusOne) --size;

  const std::uint32_t room = size - kPayloadAt;
  std::uint32_t length = o.payload.value_or(room);
  if (length > room) return "payload does not fit the file";
  if (o.breakKind == Break::kLengthPastEnd) length = room + 1;
  const int width = LengthFieldBytes(o.release);
  if (length >= (1u << (8 * width))) return "payload length does not fit the length field";

  std::vector<std::uint8_t> img(size, 0);
  std::mt19937 rng(o.seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uint32_t sum = 0;
  // The min keeps kLengthPastEnd, whose length is room + 1, from writing past the buffer.
  for (std::uint32_t i = 0; i < std::min(length, room); ++i) {
    img[kPayloadAt + i] = static_cast<std::uint8_t>(byte(rng));
    sum += img[kPayloadAt + i];
  }
  // Makes payload sum plus checksum zero modulo 0x10000: a sum of 0x1234 gives 0xEDCC.
  std::uint16_t checksum = static_cast<std::uint16_t>(0x10000 - (sum & 0xFFFF));
  if (o.breakKind == Break::kChecksum) ++checksum;

  const std::uint8_t k = o.key;
  // A 3-byte length runs low to high over 63..65; a 2-byte one uses 64 (low) and 65 (high).
  const std::uint32_t field = width == 3 ? length : length << 8;
  for (std::size_t i = 0; i < 3; ++i) {
    // For a 2-byte field the low byte is zero, so offset 63 holds the key itself.
    img[kLengthAt + i] = static_cast<std::uint8_t>(field >> (8 * i)) ^ k;
  }
  img[kChecksumAt] = static_cast<std::uint8_t>(checksum & 0xFF) ^ k;
  img[kChecksumAt + 1] = static_cast<std::uint8_t>(checksum >> 8) ^ k;
  img[kKeyAt] = k;

  const char tag[] = {'O', 'S', 'F', 'W'};
  std::copy(std::begin(tag), std::end(tag), img.begin() + kBlockAt);
  // Version 1234 becomes the bytes 0x12 0x34.
  img[kBlockAt + 4] = Bcd(o.version / 100);
  img[kBlockAt + 5] = Bcd(o.version % 100);
  // This copy of the checksum is stored without the key mask.
  img[kBlockAt + 6] = static_cast<std::uint8_t>(checksum & 0xFF);
  img[kBlockAt + 7] = static_cast<std::uint8_t>(checksum >> 8);

  out = std::move(img);
  return {};
}

}  // namespace mkimage
