/*
 * Implements the emulated boot loader's checks on an image. LoaderSizesFor picks the accepted file
 * sizes and the width of the length field from the loader release. DecodeImageHeader unmasks the
 * FB A0 0x01 header with its key byte and refuses any length those sizes cannot hold. PayloadSum
 * gives the sum that the header's checksum is matched against.
 */
#include "virtualframe/image_check.h"

#include <algorithm>
#include <cstring>

namespace ostrel::vf {

// An image of either accepted size is allowed, so the larger size sets the limit. For example,
// {65536, 55296} gives 65536 - 256 = 65280. A size no larger than the header gives 0.
std::uint32_t LoaderSizes::MaxPayload() const {
  std::uint32_t largest = std::max(fileSizes[0], fileSizes[1]);
  return largest > kImageHeaderSize ? largest - static_cast<std::uint32_t>(kImageHeaderSize) : 0;
}

LoaderSizes LoaderSizesFor(std::uint16_t loaderRelease) {
  LoaderSizes s;
  switch (loaderRelease) {
    case 0x1305:
      s.fileSizes[0] = 53248;
      break;
    case 0x1410:
      s.fileSizes[0] = 55296;
      break;
    case 0x1507:
      s.fileSizes[0] = 65536;
      s.fileSizes[1] = 55296;
      break;
    case 0x1606:
      s.fileSizes[0] = 131072;
      break;
    case 0x1809:
      s.fileSizes[0] = 262144;
      break;
    case 0x1812:
      s.fileSizes[0] = 245760;
      break;
    case 0x1910:
      s.fileSizes[0] = 129024;
      break;
    default:
      s.fileSizes[0] = 32767;
      s.recognised = false;
      break;
  }
  std::uint32_t first = s.fileSizes[0];
  // Only the three smallest sizes take a two-byte length. Every other release, including the
  // unrecognised default, gets three bytes.
  s.lengthBytes = (first == 53248 || first == 55296 || first == 65536) ? 2 : 3;
  return s;
}

std::optional<ImageHeader> DecodeImageHeader(const Report& r, const LoaderSizes& sizes,
                                             std::string* reason) {
  auto refuse = [&](std::string text) -> std::optional<ImageHeader> {
    if (reason) *reason = std::move(text);
    return std::nullopt;
  };
  if (r[32] != 0xAA) return refuse("header marker 0xAA missing at byte 32");
  ImageHeader h;
  h.key = r[5];
  const std::uint8_t k = h.key;
  // Each field byte is XORed with the key. With key 0x5A, bytes 6..7 of 0x5B 0x5A give checksum
  // 0x0001.
  h.checksum = static_cast<std::uint16_t>((r[7] ^ k) << 8 | (r[6] ^ k));
  h.headerByte = r[8];
  std::copy_n(r.begin() + 9, h.block.size(), h.block.begin());
  // The length is little-endian: bytes 34..35, or bytes 33..35 when the loader uses a three-byte
  // length.
  if (sizes.lengthBytes == 2) {
    h.length = static_cast<std::uint32_t>((r[35] ^ k) << 8 | (r[34] ^ k));
  } else {
    h.length = static_cast<std::uint32_t>((r[35] ^ k) << 16 | (r[34] ^ k) << 8 | (r[33] ^ k));
  }
  const char* date = reinterpret_cast<const char*>(r.data() + 36);
  h.dateText.assign(date, strnlen(date, 20));
  if (h.length == 0) return refuse("image length is 0");
  if (h.length > sizes.MaxPayload()) {
    return refuse("image length " + std::to_string(h.length) +
                  " does not fit this loader (at most " + std::to_string(sizes.MaxPayload()) + ")");
  }
  return h;
}

std::uint16_t PayloadSum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  // The sum is kept in 32 bits and cut to 16. For example, 258 bytes of 0xFF add up to 65790,
  // which is returned as 254.
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  return static_cast<std::uint16_t>(sum & 0xFFFF);
}

std::optional<ImageVersion> VersionFromHeaderBlock(const std::array<std::uint8_t, 20>& block) {
  if (std::memcmp(block.data(), "OSFW", 4) != 0) return std::nullopt;
  ImageVersion v;
  v.version = {block[4], block[5]};
  v.checksum = {block[7], block[6]};  // stored low byte first, as the identity reply has it
  return v;
}

}  // namespace ostrel::vf
