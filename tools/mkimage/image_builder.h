// Builds firmware image files ("*.bin") for boot-loader tests: the size a loader release
// accepts, a seeded random payload, the XOR-keyed length and checksum, and a recognisable
// header block. Optionally breaks one property so that a refusal can be tested.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mkimage {

enum class Break { kNone, kChecksum, kLengthPastEnd, kSizePlusOne, kSizeMinusOne };

struct ImageOptions {
  std::uint16_t release = 0;
  int version = 4401;  // four decimal digits, stored as two BCD bytes
  std::uint8_t key = 0x5A;
  std::uint32_t seed = 1;
  Break breakKind = Break::kNone;
  std::optional<std::uint32_t> fileSize;  // one of the release's sizes
  std::optional<std::uint32_t> payload;   // payload length; default: all bytes after 256
};

// The file sizes a loader release accepts (empty for an unknown release) and the width of
// its length field.
std::vector<std::uint32_t> AcceptedSizes(std::uint16_t release);
int LengthFieldBytes(std::uint16_t release);

// Fills `out` with the image; returns an error message, empty on success.
std::string BuildImage(const ImageOptions& options, std::vector<std::uint8_t>& out);

}  // namespace mkimage
