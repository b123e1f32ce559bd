// FrameProfile: everything an emulated frame reports about itself, with the built-in profiles
// and JSON profile files that start from one of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virtualframe/hotkey_table.h"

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

// Lamps on one side of an axis that give at most `level` (0: dead). Indices are 0-based and
// inclusive, counted on the physical lamps of the axis.
struct LampFault {
  std::uint8_t axis = 0;  // 0 = X, 1 = Y
  std::uint8_t side = 0;  // 0 = sender (emitter), 1 = receiver
  std::uint16_t firstLamp = 0;
  std::uint16_t lastLamp = 0;
  std::uint8_t level = 0;

  bool operator==(const LampFault&) const = default;
};

// The state of the lamps themselves: what a person changes by covering, breaking or mending
// them, not what the host sets.
struct LampConditions {
  std::vector<LampFault> faults;  // where two overlap the lower level holds
  bool xBlocked = false;          // something in front of the whole axis
  bool yBlocked = false;
  std::uint8_t channelFault = 0;  // 1..3: that scan channel reads erratically; 0: none
  std::uint8_t noise = 4;         // every value read is off by up to this much either way

  bool operator==(const LampConditions&) const = default;
};

// The nine reference points where an uncalibrated frame reports them (P0..P8, x then y, 4096 =
// the whole axis): 1/32 inside each edge, the middles and the centre.
inline constexpr std::array<std::int32_t, 18> kIdealNinePoints = {
    128,  128, 3968, 128,  3968, 3968, 128,  3968, 2048,
    2048, 128, 2048, 2048, 128,  3968, 2048, 2048, 3968};

// The most scan offsets one FD A8 0x13 reply carries (bytes 6..63).
inline constexpr std::size_t kMaxScanOffsets = 58;

// What goes wrong with one board of a production line (see nextBoardAfterMs). A board that
// fails this way is taken off the line nextBoardAfterMs after its fault showed, as one that
// passed is after its application started, and the next board arrives.
struct BoardFault {
  std::uint64_t board = 0;  // 1: the first board
  // The worker pulls the board when this block (0-based) of its transfer arrives.
  std::optional<std::uint32_t> unplugAtBlock;
  bool refuseImage = false;      // its loader answers the image header "refused"
  std::vector<LampFault> lamps;  // lamps of its own that fail
  bool neverBoots = false;       // after a good image it never comes back on the bus
  // It runs this version after a good image, whatever the image says (a flash that did not
  // take the new firmware).
  std::optional<std::array<std::uint8_t, 2>> bootsVersion;

  bool operator==(const BoardFault&) const = default;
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

  LampConditions lamps;

  // Touch settings the shared command layer reads.
  std::uint8_t touchMode = 0;
  std::uint8_t touchLock = 0;
  bool touchLockExtension = true;  // FD A4 0x04 carries AA 55 and the lock
  std::uint8_t rotation = 1;
  std::uint8_t reverse = 0;
  bool touchWidths = true;  // FD A4 0x19 is known
  float serialTouchWidth = 100.0f;
  float usbTouchWidth = 100.0f;
  std::uint8_t uartMode = 0;  // serial output mode 0..6

  // Calibration in the frame's flash: the method (1 two-point, 2 nine-point) and both records,
  // in the frame's units (4096 = the whole raw range of an axis). twoPointCal is x1, y1, x2,
  // y2; ninePointCal is P0.x, P0.y … P8.x, P8.y.
  std::uint8_t calMode = 1;
  std::array<std::int32_t, 4> twoPointCal{0, 0, 4096, 4096};
  std::array<std::int32_t, 18> ninePointCal = kIdealNinePoints;

  // FD A8 0x13: the lamp offsets each emitter scans, per axis; empty: the command is not known.
  std::vector<std::int8_t> xScanOffsets;
  std::vector<std::int8_t> yScanOffsets;

  // The hotkey table in the frame's flash (zones in its hotkey units) and its lock.
  HotkeyTable hotkeys;
  // The raw scan output (FD A8 0x12): every beam level is off by up to rawScanNoise either way,
  // drawn from rawScanSeed.
  std::uint8_t rawScanNoise = 2;
  std::uint32_t rawScanSeed = 1;
  // The settings writes (rotation, reverse, touch mode, serial mode, widths, USB ids) are
  // answered "not done" and change nothing, as a frame whose settings are locked.
  bool refuseSettings = false;

  // Firmware configuration: the support value FD A8 0x01 reports (0: the frame has none and
  // answers the configuration commands "not done"), whether FD A8 0x02 / 0x03 are known, and the
  // most touch points FD A8 0x03 takes.
  std::uint8_t configSupport = 1;
  bool pointCountCommands = true;
  std::uint8_t maxPointCount = 20;

  // Boot loader.
  std::uint16_t loaderRelease = 0x1809;
  std::uint8_t loaderVersion = 1;
  bool stuckInLoader = false;  // no application to start: the frame always runs its loader

  // A production line: a board that took a good image runs it this long, then leaves the bus
  // and the next board, fresh from this profile but without an application, arrives in its
  // loader. 0: one board only.
  std::uint32_t nextBoardAfterMs = 0;
  std::vector<BoardFault> boardFaults;

  bool operator==(const FrameProfile&) const = default;
};

// "4401", "4099", "4204", "bootloader", "two-digit", "extended", and frames with lamp faults
// on the 4401 firmware: "dead-range" (X receiver board 2 lamps 5..9 dead), "weak-tq65" (a TQ65
// model with eight weak X lamps that the frame itself passes), "blocked-y" (the Y axis covered)
// and "channel-2" (scan channel 2 erratic); "refusing" (4401 refusing every settings write);
// "board-line" (4401 boards stuck in their loader, the next one 12 s after each update);
// "large" (200 × 120 lamps, 10 mm borders, even scan offsets −8..8 and −6..6) and
// "skewed-calibration" (4401 whose stored calibration misses the targets by tens of pixels);
// "no-config" (4401 without the firmware configuration);
// "hotkeys" (4401, not rotated, with twelve hotkey zones down each side of the screen).
// 4099 has no point-count commands.
std::vector<std::string> BuiltInProfileNames();
// The named built-in profile; false (out untouched) when there is none of that name.
bool BuiltInProfile(const std::string& name, FrameProfile& out);
// The default profile ("4401").
FrameProfile DefaultProfile();

// Checks texts, board codes, that the layout fits its reply bytes, that every lamp fault lies
// on its axis, that the calibration is one the frame can use and the scan offsets fit their
// reply; false with *error set.
bool ValidateProfile(const FrameProfile& profile, std::string* error);
// One lamp fault against the lamp counts; `key` starts the error text.
bool ValidateLampFault(const LampFault& fault, std::uint16_t xLampCount, std::uint16_t yLampCount,
                       const std::string& key, std::string* error);

// Reads a JSON profile: {"base": "4401", "model": "...", ...}. Keys are the field names
// above; edge settings sit in an "edge" object, lamp conditions in a "lamps" object whose
// "faults" are objects with axis, side, firstLamp, lastLamp and an optional level. Unknown keys,
// wrong types and values that do not fit give false with *error naming the key; `out` is left
// untouched then.
bool LoadProfileFile(const std::string& path, FrameProfile& out, std::string* error);
bool ParseProfileJson(const std::string& text, FrameProfile& out, std::string* error);

// A built-in name, or a path ending in ".json".
bool ResolveProfile(const std::string& nameOrPath, FrameProfile& out, std::string* error);

// The layout text as the FD A5 0x00 reply carries it: X codes, NUL, Y codes, NUL.
std::vector<std::uint8_t> EncodeBoardLayout(const FrameProfile& profile);
// Reply bytes available for the layout text from byte 16: up to byte 45 with the extended
// marker, up to byte 63 without.
std::size_t LayoutCapacity(bool extendedLayout);
// The lamp words (bytes 48..51) have room: the layout text ends before them, or the extended
// marker keeps them apart.
bool LampWordsFit(const FrameProfile& profile);

}  // namespace ostrel::vf
