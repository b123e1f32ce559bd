// What an image file says the frame will report once it runs: images made by ostrel-mkimage
// carry "OSFW", the version and the payload checksum at the start of their 20-byte header
// block. Other images say nothing there, and the station needs --expect-version.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "link/firmware_image.h"
#include "station/station_settings.h"

namespace ostrel::station {

// The claim of a read image, or nullopt when its header block carries none.
std::optional<ImageClaim> ClaimOfImage(const FirmwareImage& image);

// An image file's bytes: whether a boot loader this tool knows takes it (`fits`) and what it
// claims, if anything.
struct ImageFileClaim {
  bool fits = false;
  std::optional<ImageClaim> claim;
};
ImageFileClaim ClaimOfImageFile(std::span<const std::uint8_t> file);

// "4402" for a four-digit version, else nullopt.
std::optional<std::string> ParseVersionText(const std::string& text);
// "1A2B" for one to four hexadecimal digits (any case), else nullopt.
std::optional<std::string> ParseChecksumText(const std::string& text);

}  // namespace ostrel::station
