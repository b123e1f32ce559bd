// What the emulated boot loader checks in an image: the sizes its release accepts, the
// header fields of FB A0 0x01 and the 16-bit payload sum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "transport/report.h"

namespace ostrel::vf {

inline constexpr std::size_t kImageHeaderSize = 256;
inline constexpr std::size_t kBlockSize = 56;

struct LoaderSizes {
  std::uint32_t fileSizes[2] = {0, 0};  // a second size of 0: only one
  int lengthBytes = 3;                  // width of the payload length field
  bool recognised = true;
  // The longest payload a file of an accepted size can carry.
  std::uint32_t MaxPayload() const;
};
LoaderSizes LoaderSizesFor(std::uint16_t loaderRelease);

// The decoded FB A0 0x01 request.
struct ImageHeader {
  std::uint8_t key = 0;
  std::uint32_t length = 0;     // L
  std::uint16_t checksum = 0;   // C: the payload is good when (sum + C) mod 65536 == 0
  std::uint8_t headerByte = 0;  // file byte 68
  std::array<std::uint8_t, 20> block{};
  std::string dateText;
};

// The header fields, or nullopt with *reason set when the request is not a usable header
// (no 0xAA at byte 32, zero length, a length the loader's image cannot hold).
std::optional<ImageHeader> DecodeImageHeader(const Report& request, const LoaderSizes& sizes,
                                             std::string* reason);

// The sum of the bytes modulo 65536.
std::uint16_t PayloadSum(const std::uint8_t* data, std::size_t size);

// A firmware version carried by the header block: "OSFW", version high, version low,
// checksum low, checksum high. Both pairs are returned high byte first, as FrameProfile has them.
struct ImageVersion {
  std::array<std::uint8_t, 2> version{};
  std::array<std::uint8_t, 2> checksum{};
};
std::optional<ImageVersion> VersionFromHeaderBlock(const std::array<std::uint8_t, 20>& block);

}  // namespace ostrel::vf
