/*
 * Reads the claim an image carries in its header block and normalises the version and checksum
 * texts an operator types. Both end up as plain strings that compare with what the frame reports.
 */
#include "station/image_claim.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ostrel::station {

std::optional<ImageClaim> ClaimOfImage(const FirmwareImage& image) {
  std::uint8_t block[kImageBlockSize];
  for (std::size_t i = 0; i < kImageBlockSize; ++i) block[i] = image.StoredByte(kImageBlockAt + i);
  if (std::memcmp(block, "OSFW", 4) != 0) return std::nullopt;
  char version[8], checksum[8];
  // The version bytes are read as the frame shows them: their hexadecimal digits.
  std::snprintf(version, sizeof version, "%02x%02x", block[4], block[5]);
  // The checksum is stored low byte first and printed high byte first in upper-case hex: bytes 6
  // and 7 of 0x2B and 0x1A give "1A2B".
  std::snprintf(checksum, sizeof checksum, "%02X%02X", block[7], block[6]);
  ImageClaim claim{version, checksum};
  // Only the payload's own checksum is a claim worth holding the frame to.
  if (image.storedChecksum != (block[7] << 8 | block[6])) claim.checksum.clear();
  return claim;
}

ImageFileClaim ClaimOfImageFile(std::span<const std::uint8_t> file) {
  ImageFileClaim out;
  // Every known loader release is tried. fits is set if any accepts the file, and the claim comes
  // from the first accepting image that carries one.
  for (std::uint16_t release : kKnownLoaderReleases) {
    FirmwareImage image;
    if (CheckFirmwareImage(file, ExpectedSizesFor(release), image) == 0) {
      out.fits = true;
      if (!out.claim) out.claim = ClaimOfImage(image);
    }
  }
  return out;
}

std::optional<std::string> ParseVersionText(const std::string& text) {
  // Exactly four decimal digits; the text is returned unchanged.
  if (text.size() != 4) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return text;
}

std::optional<std::string> ParseChecksumText(const std::string& text) {
  std::string t = text;
  // An optional 0x prefix is dropped and short values are zero-padded on the left: "0xa" becomes
  // "000A".
  if (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0) t = t.substr(2);
  if (t.empty() || t.size() > 4) return std::nullopt;
  for (char& c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return std::string(4 - t.size(), '0') + t;
}

}  // namespace ostrel::station
