// Reading a firmware image file ("*.bin") for the boot loader: header fields, the payload,
// the checksum and size tests, and the image-header request. Pure functions on file bytes,
// besides the bounded read of the file itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "link/boot_loader.h"
#include "platform/user_file.h"
#include "transport/report.h"

namespace ostrel {

// Fixed places in the file.
inline constexpr std::size_t kImageLengthAt = 63;    // 3 bytes, XOR key
inline constexpr std::size_t kImageChecksumAt = 66;  // 2 bytes, XOR key
inline constexpr std::size_t kImageHeaderByteAt = 68;
inline constexpr std::size_t kImageKeyAt = 69;
inline constexpr std::size_t kImageBlockAt = 70;  // 20 bytes for the boot loader
inline constexpr std::size_t kImageBlockSize = 20;
inline constexpr std::size_t kImagePayloadAt = 256;
// The engine's buffer holds the raw file in its first half.
inline constexpr std::size_t kImageMaxFileSize = 917504;

// Reads an image file the user named: a regular file of at most kImageMaxFileSize bytes.
// A larger file comes back as UserFileError::kTooLarge with its size set, so that callers
// can tell the user its size and that no boot loader takes it (ERR_FW_SIZE).
UserFile ReadFirmwareFile(const std::string& path);

struct FirmwareImage {
  std::array<std::uint8_t, kImageBlockAt + kImageBlockSize - kImageLengthAt> stored{};  // 63..89
  std::uint8_t key = 0;
  std::uint32_t payloadLength = 0;
  std::uint16_t storedChecksum = 0;
  std::vector<std::uint8_t> payload;

  std::uint8_t StoredByte(std::size_t fileOffset) const {
    return stored[fileOffset - kImageLengthAt];
  }
};

// Takes the key, the payload length (2 or 3 bytes wide) and the payload out of the file.
// 0, or ERR_FW_CORRUPT when the file is too short for its header or for the payload its
// length field gives, or when that length is 0 (an image with nothing to send).
int ReadFirmwareImage(std::span<const std::uint8_t> file, int lengthBytes, FirmwareImage& out);

// The 16-bit sum of the payload bytes.
std::uint16_t PayloadSum(const FirmwareImage& image);
// True when the stored checksum is the two's complement of the payload sum.
bool ChecksumMatches(const FirmwareImage& image);

// The size test: 0, ERR_FW_OTHER_LOADER for a loader this tool does not know, else
// ERR_FW_SIZE when the size is none of the accepted ones.
int CheckImageSize(std::size_t fileSize, const LoaderSizes& sizes);

// Every test before the header is sent: size, layout, checksum. 0, 61, 63 or 64.
int CheckFirmwareImage(std::span<const std::uint8_t> file, const LoaderSizes& sizes,
                       FirmwareImage& out);

// The checks an image passes before any frame is asked: its size is one that a known boot
// loader takes, and for such a loader its header, a payload that is not empty and fits the
// file, and its checksum hold. 0, or ERR_FW_SIZE or ERR_FW_CORRUPT with one line in `why`
// ("262,145 bytes: no known boot loader takes an image of this size", "its checksum ...").
int CheckImageForKnownLoaders(std::span<const std::uint8_t> file, std::string& why);

// FB A0 0x01 for this image; `dateTime` fills bytes 36..55 (at most 19 characters, then NUL).
Report BuildImageHeaderRequest(const FirmwareImage& image, const std::string& dateTime);

// The current local date and time as the header carries it, "YYYY/MM/DD HH:MM:SS" with a
// 24-hour clock, the same bytes under every locale.
std::string ImageHeaderDateTime();
std::string ImageHeaderDateTime(const std::tm& local);

}  // namespace ostrel
