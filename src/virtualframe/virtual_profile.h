// FrameProfile: everything an emulated frame reports about itself, with the built-in profiles
// and JSON profile files that start from one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::vf {

// The FD A8 0x10 edge settings. Reply bytes 5..8 double as the checksum suffix the tool shows
// when the status is 0x90; bytes 6 and 8 are the magnifications, so only bytes 5 and 7 are free.
struct EdgeSettings {
  std::uint8_t xMang = 0;
  std::uint8_t yMang = 0;
  std::uint8_t xEdgeParamA = 0;
  std::uint8_t yEdgeParamA = 0;
  std::uint8_t xEdgeParamC = 0;
  std::uint8_t yEdgeParamC = 0;
  std::uint8_t xCutStart = 0;
  std::uint8_t xCutEnd = 0;
  std::uint8_t yCutStart = 0;
  std::uint8_t yCutEnd = 0;
  std::uint16_t xCornerStart = 0;
  std::uint16_t xCornerEnd = 0;
  std::uint16_t yCornerStart = 0;
  std::uint16_t yCornerEnd = 0;
  // true: answer with status 0x90 (done), which also makes the tool show bytes 5..8 as a
  // checksum suffix; false: answer 0x02 (not done), as a frame without the suffix.
  bool checksumSuffix = true;
  std::uint8_t suffixByte5 = 0;
  std::uint8_t suffixByte7 = 0;

  bool operator==(const EdgeSettings&) const = default;
};

struct FrameProfile {
  std::string name;

  // USB identity of the application firmware.
  std::uint16_t vendorId = 0x1101;
  std::uint16_t productId = 0x0001;
  std::uint16_t releaseNumber = 0x4401;  // follows the firmware version bytes

  // Two-byte values are {high, low}: version {0x44, 0x01} reads "4401".
  std::array<std::uint8_t, 2> version{0x44, 0x01};
  std::array<std::uint8_t, 2> versionSuffix{0x00, 0x00};
  std::array<std::uint8_t, 2> checksum{0x00, 0x00};
  std::uint8_t maxPoints = 10;
  std::uint8_t extraNumber = 0;
  bool wFlag = false;
  std::string buildTime;    // at most 20 characters
  std::string factoryTime;  // at most 20 characters
  std::string model;        // at most 59 characters

  // FD A5 0x00: lamp totals, the six bytes 10..15 and the board layout.
  std::uint16_t xLampCount = 0;
  std::uint16_t yLampCount = 0;
  std::array<std::uint8_t, 6> lampInfo{};
  // Board codes: one letter A..F or two decimal digits (a lamp count).
  std::vector<std::string> xBoards;
  std::vector<std::string> yBoards;
  bool extendedLayout = false;  // AA 55 at bytes 46, 47
  std::uint16_t lampInfoWord48 = 0;
  std::uint16_t lampInfoWord50 = 0;

  EdgeSettings edge;

  // Touch settings the shared command layer reads.
  std::uint8_t touchMode = 0;
  std::uint8_t touchLock = 0;
  bool touchLockExtension = true;  // FD A4 0x04 carries AA 55 and the lock
  std::uint8_t rotation = 1;
  std::uint8_t reverse = 0;
  bool touchWidths = true;  // FD A4 0x19 is known
  float serialTouchWidth = 100.0f;
  float usbTouchWidth = 100.0f;

  // Boot loader.
  std::uint16_t loaderRelease = 0x1809;
  std::uint8_t loaderVersion = 1;
  bool stuckInLoader = false;  // no application to start: the frame always runs its loader

  bool operator==(const FrameProfile&) const = default;
};

// "4401", "4099", "4204", "bootloader", "two-digit", "extended".
std::vector<std::string> BuiltInProfileNames();
// The named built-in profile; false (out untouched) when there is none of that name.
bool BuiltInProfile(const std::string& name, FrameProfile& out);
// The default profile ("4401").
FrameProfile DefaultProfile();

// Checks texts, board codes and that the layout fits its reply bytes; false with *error set.
bool ValidateProfile(const FrameProfile& profile, std::string* error);

// Reads a JSON profile: {"base": "4401", "model": "...", ...}. Keys are the field names
// above; edge settings sit in an "edge" object. Unknown keys, wrong types and values that do
// not fit give false with *error naming the key; `out` is left untouched then.
bool LoadProfileFile(const std::string& path, FrameProfile& out, std::string* error);
bool ParseProfileJson(const std::string& text, FrameProfile& out, std::string* error);

// A built-in name, or a path ending in ".json".
bool ResolveProfile(const std::string& nameOrPath, FrameProfile& out, std::string* error);

// The layout text as the FD A5 0x00 reply carries it: X codes, NUL, Y codes, NUL.
std::vector<std::uint8_t> EncodeBoardLayout(const FrameProfile& profile);
// Reply bytes available for the layout text from byte 16: up to byte 45 with the extended
// marker, up to byte 63 without.
std::size_t LayoutCapacity(bool extendedLayout);

}  // namespace ostrel::vf
