/*
 * Builds the frame profiles the virtual frame can emulate, checks a profile against what its
 * emulated replies can hold, and resolves a name or a .json path to a profile. Every built-in
 * maker starts from Make4401, directly or through another maker, and overrides only what differs,
 * so any field it leaves alone keeps the 4401 value. BuiltInProfile maps a name to its maker, and
 * ResolveProfile loads a .json file first, then falls back to those names. ValidateProfile runs
 * the text, board-code, lamp, calibration and scan-offset checks in turn, then checks that the
 * encoded board layout fits its bytes of the reply and stays clear of the lamp-info words.
 */
#include "virtualframe/virtual_profile.h"

#include <algorithm>
#include <cctype>

#include "virtualframe/frame_calibration.h"
#include "virtualframe/frame_geometry.h"
#include "virtualframe/hotkey_zones.h"

namespace ostrel::vf {

namespace {

// Byte offsets in the reply: the layout text starts at 16, the extended marker sits at 46, the
// lamp-info words at 48..51, and the report ends at 64.
constexpr std::size_t kLayoutStart = 16;
constexpr std::size_t kMarkerByte = 46;
constexpr std::size_t kWordsByte = 48;
constexpr std::size_t kReportEnd = 64;
// Longest model and time texts CheckText accepts.
constexpr std::size_t kMaxModel = 59;
constexpr std::size_t kMaxTimeText = 20;

// Joins the two version bytes high byte first, e.g. {0x44, 0x01} gives 0x4401.
std::uint16_t ReleaseOf(const std::array<std::uint8_t, 2>& version) {
  return static_cast<std::uint16_t>(version[0] << 8 | version[1]);
}

// The base profile that every other maker copies. Its layout text, "AAAAAAB", NUL, "AAAB", NUL, is
// 13 bytes, well inside the 32 bytes before the words at 48.
FrameProfile Make4401() {
  FrameProfile p;
  p.name = "4401";
  p.version = {0x44, 0x01};
  p.releaseNumber = ReleaseOf(p.version);
  p.versionSuffix = {0x19, 0x06};
  p.checksum = {0x5A, 0x3C};
  p.maxPoints = 20;
  p.extraNumber = 2;
  p.wFlag = true;
  p.buildTime = "2019/06/18 10:20:30";
  p.factoryTime = "2019/07/02 08:15:00";
  p.model = "OST-T65A";
  p.xBoards = {"A", "A", "A", "A", "A", "A", "B"};
  p.yBoards = {"A", "A", "A", "B"};
  p.xLampCount = 416;
  p.yLampCount = 224;
  // From 4400 on the words carry the lamp totals again (the hotkey units are worked out from
  // them).
  p.lampInfoWord48 = p.xLampCount;
  p.lampInfoWord50 = p.yLampCount;
  p.lampInfo = {3, 60, 1, 0, 50, 40};
  p.edge.xMang = 4;
  p.edge.yMang = 3;
  p.edge.xEdgeParamA = 12;
  p.edge.yEdgeParamA = 10;
  p.edge.xEdgeParamC = 6;
  p.edge.yEdgeParamC = 5;
  p.edge.xCutStart = 2;
  p.edge.xCutEnd = 2;
  p.edge.yCutStart = 1;
  p.edge.yCutEnd = 1;
  p.edge.xCornerStart = 120;
  p.edge.xCornerEnd = 118;
  p.edge.yCornerStart = 96;
  p.edge.yCornerEnd = 94;
  p.edge.checksumSuffix = true;
  p.edge.suffixByte5 = 1;
  p.edge.suffixByte7 = 7;
  p.touchMode = 3;
  p.serialTouchWidth = 5.5f;
  p.usbTouchWidth = 3.0f;
  p.uartMode = 1;
  p.loaderRelease = 0x1809;
  p.loaderVersion = 3;
  return p;
}

// An older frame: no checksum suffix, no lock extension, no touch widths.
FrameProfile Make4099() {
  // Edge values, lampInfo, touchMode and the rest not set here stay as in 4401.
  FrameProfile p = Make4401();
  p.name = "4099";
  p.version = {0x40, 0x99};
  p.releaseNumber = ReleaseOf(p.version);
  p.versionSuffix = {0x16, 0x11};
  p.checksum = {0x1E, 0x07};
  p.maxPoints = 6;
  p.extraNumber = 0;
  p.wFlag = false;
  p.buildTime = "2016/11/04 16:02:11";
  p.factoryTime.clear();
  p.model = "OST-T55";
  p.xBoards = {"A", "A", "A", "A", "A", "C"};
  p.yBoards = {"A", "A", "A", "E"};
  p.xLampCount = 368;
  p.yLampCount = 216;
  p.lampInfoWord48 = 368;
  p.lampInfoWord50 = 216;
  p.edge.checksumSuffix = false;
  p.touchLockExtension = false;
  p.touchWidths = false;
  p.pointCountCommands = false;
  p.loaderRelease = 0x1606;
  p.loaderVersion = 1;
  return p;
}

FrameProfile Make4204() {
  FrameProfile p = Make4401();
  p.name = "4204";
  p.version = {0x42, 0x04};
  p.releaseNumber = ReleaseOf(p.version);
  p.versionSuffix = {0x18, 0x03};
  p.checksum = {0x7B, 0x91};
  p.maxPoints = 10;
  p.buildTime = "2018/03/21 09:45:00";
  p.factoryTime.clear();
  p.model = "OST-T75B";
  p.xBoards = {"A", "A", "A", "A", "A", "A", "A", "D"};
  p.yBoards = {"A", "A", "A", "A", "F"};
  p.xLampCount = 504;
  p.yLampCount = 296;
  p.lampInfoWord48 = 504;
  p.lampInfoWord50 = 296;
  p.touchWidths = false;
  p.loaderRelease = 0x1809;
  p.loaderVersion = 2;
  return p;
}

FrameProfile MakeBootLoader() {
  FrameProfile p = Make4401();
  p.name = "bootloader";
  p.stuckInLoader = true;
  return p;
}

FrameProfile MakeBoardLine() {
  // Built on the boot-loader profile, so it keeps stuckInLoader.
  FrameProfile p = MakeBootLoader();
  p.name = "board-line";
  // Long enough for the automatic mode's pause (9 s before the signal test) and a few seconds
  // of the page it then shows; tests set their own.
  p.nextBoardAfterMs = 12000;
  return p;
}

FrameProfile MakeTwoDigit() {
  FrameProfile p = Make4401();
  p.name = "two-digit";
  p.model = "OST-T32N";
  // Two-digit codes double the text: 8 + 1 + 6 + 1 = 16 bytes, so 16 + 16 = 32 stays within the 48
  // bytes before the words.
  p.xBoards = {"40", "40", "40", "16"};
  p.yBoards = {"40", "40", "20"};
  p.xLampCount = 136;
  p.yLampCount = 100;
  p.lampInfoWord48 = 136;
  p.lampInfoWord50 = 100;
  return p;
}

// Sixteen boards; the layout ends before the AA 55 marker and the words that follow it.
FrameProfile MakeExtended() {
  FrameProfile p = Make4401();
  p.name = "extended";
  p.model = "OST-T98X";
  p.xBoards = {"A", "A", "A", "A", "A", "A", "A", "A", "A", "B"};
  p.yBoards = {"A", "A", "A", "A", "A", "C"};
  p.xLampCount = 608;
  p.yLampCount = 368;
  // With extendedLayout the text must end before byte 46 (30 bytes), and LampWordsFit no longer
  // applies. Here it is 10 + 1 + 6 + 1 = 18 bytes.
  p.extendedLayout = true;
  p.lampInfoWord48 = 16;
  p.lampInfoWord50 = 976;
  return p;
}

// X receiver board 2, lamps 5..9 (1-based on the board): dead.
FrameProfile MakeDeadRange() {
  FrameProfile p = Make4401();
  p.name = "dead-range";
  // Physical, 0-based lamps, checked by ValidateLampFault against xLampCount 416.
  p.lamps.faults = {{.axis = 0, .side = 1, .firstLamp = 68, .lastLamp = 72, .level = 0}};
  return p;
}

// Eight X lamps at 80: above the frame's own threshold (60), so it passes them, but below
// 1.7 times it, which the tool's extra check for these models catches.
FrameProfile MakeWeakTq65() {
  FrameProfile p = Make4401();
  p.name = "weak-tq65";
  p.model = "OST-TQ65B";
  p.lamps.faults = {{.axis = 0, .side = 0, .firstLamp = 100, .lastLamp = 107, .level = 80}};
  return p;
}

FrameProfile MakeBlockedY() {
  FrameProfile p = Make4401();
  p.name = "blocked-y";
  p.lamps.yBlocked = true;
  return p;
}

FrameProfile MakeChannel2() {
  FrameProfile p = Make4401();
  p.name = "channel-2";
  p.lamps.channelFault = 2;
  return p;
}

FrameProfile MakeRefusing() {
  FrameProfile p = Make4401();
  p.name = "refusing";
  p.refuseSettings = true;
  return p;
}

// A frame of about 78 inches: 200 × 120 lamps, 10 mm borders, no cut lamps, and the scan
// offsets an oblique scan of that size uses. The offsets are even: in the middle of an axis
// every second lamp is an emitter position, and each beam ends on one.
FrameProfile MakeLarge() {
  FrameProfile p = Make4401();
  p.name = "large";
  p.model = "OST-T78L";
  p.xBoards = {"A", "A", "B", "F"};
  p.yBoards = {"A", "D"};
  p.xLampCount = 200;
  p.yLampCount = 120;
  p.lampInfoWord48 = 200;
  p.lampInfoWord50 = 120;
  p.edge.xCutStart = 0;
  p.edge.xCutEnd = 0;
  p.edge.yCutStart = 0;
  p.edge.yCutEnd = 0;
  p.edge.xCornerStart = 10;
  p.edge.xCornerEnd = 10;
  p.edge.yCornerStart = 10;
  p.edge.yCornerEnd = 10;
  p.maxPoints = 10;
  p.rotation = 0;
  // Nine X offsets (-8, -6 … 8) and seven Y offsets (-6 … 6). CheckScanOffsets caps each list at
  // kMaxScanOffsets.
  for (int o = -8; o <= 8; o += 2) p.xScanOffsets.push_back(static_cast<std::int8_t>(o));
  for (int o = -6; o <= 6; o += 2) p.yScanOffsets.push_back(static_cast<std::int8_t>(o));
  return p;
}

// A frame whose stored calibration is off: on a 1920 × 1080 screen the two-point targets are
// missed by 14 to 49 pixels, and the nine-point record is off by as much with its centre
// pulled aside, so both correction runs have work to do.
FrameProfile MakeSkewedCalibration() {
  FrameProfile p = Make4401();
  p.name = "skewed-calibration";
  p.rotation = 0;
  p.reverse = 0;
  p.touchMode = 1;
  p.calMode = 1;
  // Two corners that differ in x and in y, as CheckCalibration requires.
  p.twoPointCal = {90, 60, 3980, 4200};
  p.ninePointCal = {212,  54,  3858, 54,   3858, 4066, 212,  4066, 2065,
                    2035, 212, 2060, 2035, 54,   3858, 2060, 2035, 4066};
  return p;
}

FrameProfile MakeNoConfig() {
  FrameProfile p = Make4401();
  p.name = "no-config";
  p.configSupport = 0;
  return p;
}

// A frame whose table holds twelve zones down each side of the screen, 5 mm apart, each
// reaching 100 mm in from the first or last sensed lamp, with everyday key combinations.
FrameProfile MakeHotkeys() {
  FrameProfile p = Make4401();
  p.name = "hotkeys";
  p.rotation = 0;
  p.reverse = 0;
  constexpr int kPerSide = 12;
  constexpr double kGapMm = 5.0;
  constexpr double kReachMm = 100.0;
  // Index and code of each key, as the tool's key table numbers them.
  constexpr HotkeyKey kCtrl{1, 0x01}, kAlt{3, 0x04}, kWin{4, 0x08};
  // Letters run on from 'A': letter('C') gives index 15 + 2 = 17 and code 0x04 + 2 = 0x06.
  const auto letter = [](char c) {
    return HotkeyKey{static_cast<std::uint8_t>(15 + (c - 'A')),
                     static_cast<std::uint8_t>(0x04 + (c - 'A'))};
  };
  // Indexed side * 12 + i: entries 0..11 go to the left-side zones top to bottom, and 12..23 to
  // the right side.
  const HotkeyKeys keys[2 * kPerSide] = {
      {kCtrl, letter('C')}, {kCtrl, letter('V')}, {kCtrl, letter('X')}, {kCtrl, letter('Z')},
      {kCtrl, letter('S')}, {kCtrl, letter('A')}, {kCtrl, letter('P')}, {kAlt, {56, 0x2B}},
      {kWin, letter('D')},  {{53, 0x28}},         {{54, 0x29}},         {{45, 0x3E}},
      {{75, 0x4B}},         {{78, 0x4E}},         {{74, 0x4A}},         {{77, 0x4D}},
      {{82, 0x52}},         {{81, 0x51}},         {{80, 0x50}},         {{79, 0x4F}},
      {{57, 0x2C}},         {{55, 0x2A}},         {{76, 0x4C}},         {{51, 0x44}},
  };
  // Geometry from this profile's own lamps and borders, so the zones follow its sensed area.
  const FrameGeometry g = FrameGeometry::Of(p);
  const double top = g.LampY(g.yCutStart);
  const double bottom = g.LampY(g.yLamps - g.yCutEnd - 1);
  // Twelve zones and eleven 5 mm gaps share the span between the first and last sensed Y lamps.
  const double height = (bottom - top - (kPerSide - 1) * kGapMm) / kPerSide;
  const double leftInner = g.LampX(g.xCutStart) + kReachMm;
  const double rightInner = g.LampX(g.xLamps - g.xCutEnd - 1) - kReachMm;
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < kPerSide; ++i) {
      const double y0 = top + i * (height + kGapMm);
      // Left zones run from the glass edge to 100 mm inside the first sensed X lamp. Right zones
      // run from 100 mm inside the last sensed X lamp to the far edge.
      const GlassPoint a{side == 0 ? 0.0 : rightInner, y0};
      const GlassPoint b{side == 0 ? leftInner : g.Width(), y0 + height};
      // Both corners go through HotkeyPosition with the release number, so the stored units follow
      // this profile's release.
      const HotkeyPoint ha = HotkeyPosition(g, p.releaseNumber, a);
      const HotkeyPoint hb = HotkeyPosition(g, p.releaseNumber, b);
      const std::size_t n = static_cast<std::size_t>(side * kPerSide + i);
      p.hotkeys.zones[n] = {1, ha.x, ha.y, hb.x, hb.y, keys[n]};
    }
  }
  return p;
}

// Always returns false, so a check can return Fail(...) directly. With a null error, the text is
// dropped.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool IsLetterCode(char c) {
  return c >= 'A' && c <= 'F';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool CheckText(const std::string& key, const std::string& text, std::size_t max,
               std::string* error) {
  // An empty text passes, as the cleared factoryTime of 4099 and 4204 must.
  if (text.size() > max) {
    return Fail(error, key + ": at most " + std::to_string(max) + " characters, got " +
                           std::to_string(text.size()));
  }
  for (char c : text) {
    // Allows only 0x20..0x7E. Where char is signed, bytes from 0x80 up are negative and fail the
    // first test.
    if (c < 0x20 || c > 0x7E) return Fail(error, key + ": only printable ASCII characters");
  }
  return true;
}

bool CheckBoards(const std::string& key, const std::vector<std::string>& boards,
                 std::string* error) {
  // An empty board list passes. Letters must be upper-case A..F.
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const std::string& code = boards[i];
    bool ok = (code.size() == 1 && IsLetterCode(code[0])) ||
              (code.size() == 2 && IsDigit(code[0]) && IsDigit(code[1]));
    if (!ok) {
      return Fail(error, key + "[" + std::to_string(i) + "]: \"" + code +
                             "\" is not a board code (a letter A..F or two digits)");
    }
  }
  return true;
}

bool CheckLamps(const FrameProfile& p, std::string* error) {
  const LampConditions& c = p.lamps;
  // Profile-wide faults and each board's faults are checked against the same lamp counts. The
  // first bad one stops the check, and its key names its place.
  for (std::size_t i = 0; i < c.faults.size(); ++i) {
    if (!ValidateLampFault(c.faults[i], p.xLampCount, p.yLampCount,
                           "lamps.faults[" + std::to_string(i) + "]", error)) {
      return false;
    }
  }
  for (std::size_t b = 0; b < p.boardFaults.size(); ++b) {
    for (std::size_t i = 0; i < p.boardFaults[b].lamps.size(); ++i) {
      if (!ValidateLampFault(
              p.boardFaults[b].lamps[i], p.xLampCount, p.yLampCount,
              "boardFaults[" + std::to_string(b) + "].lamps[" + std::to_string(i) + "]", error)) {
        return false;
      }
    }
  }
  // 0 means no channel fault, so only values above 3 are rejected.
  if (c.channelFault > 3) {
    return Fail(error, "lamps.channelFault: " + std::to_string(c.channelFault) +
                           " is not a channel (1..3, or 0 for none)");
  }
  return true;
}

bool CheckCalibration(const FrameProfile& p, std::string* error) {
  if (p.calMode != 1 && p.calMode != 2) {
    return Fail(error, "calMode: " + std::to_string(p.calMode) +
                           " is not a method (1 two-point, 2 nine-point)");
  }
  // Every value of both tables must fit a signed 16-bit word, whichever calMode is chosen.
  const auto inRange = [](std::int32_t v) { return v >= -32768 && v <= 32767; };
  if (!std::all_of(p.twoPointCal.begin(), p.twoPointCal.end(), inRange) ||
      !std::all_of(p.ninePointCal.begin(), p.ninePointCal.end(), inRange)) {
    return Fail(error, "twoPointCal/ninePointCal: values run from -32768 to 32767");
  }
  const auto& t = p.twoPointCal;
  // Both tables must be usable, not only the one calMode selects.
  if (!UsableTwoPoint(TwoPointFromCorners(t[0], t[1], t[2], t[3]))) {
    return Fail(error, "twoPointCal: the two corners must differ in x and in y");
  }
  if (!UsableNinePoint(NinePointFromValues(p.ninePointCal))) {
    return Fail(error, "ninePointCal: the eight outer points must run once around the centre (P4)");
  }
  return true;
}

bool CheckScanOffsets(const FrameProfile& p, std::string* error) {
  for (const auto* list : {&p.xScanOffsets, &p.yScanOffsets}) {
    if (list->size() > kMaxScanOffsets) {
      return Fail(error, std::string(list == &p.xScanOffsets ? "xScanOffsets" : "yScanOffsets") +
                             ": at most " + std::to_string(kMaxScanOffsets) + " offsets, got " +
                             std::to_string(list->size()));
    }
  }
  return true;
}

}  // namespace

// Must list the same names BuiltInProfile accepts. ResolveProfile shows this list when a name is
// unknown.
std::vector<std::string> BuiltInProfileNames() {
  return {"4401",     "4099",       "4204",      "bootloader",         "two-digit",
          "extended", "dead-range", "weak-tq65", "blocked-y",          "channel-2",
          "refusing", "board-line", "large",     "skewed-calibration", "no-config",
          "hotkeys"};
}

// Exact, case-sensitive match. For an unknown name it returns false and leaves out untouched.
bool BuiltInProfile(const std::string& name, FrameProfile& out) {
  if (name == "4401") {
    out = Make4401();
  } else if (name == "4099") {
    out = Make4099();
  } else if (name == "4204") {
    out = Make4204();
  } else if (name == "bootloader") {
    out = MakeBootLoader();
  } else if (name == "two-digit") {
    out = MakeTwoDigit();
  } else if (name == "extended") {
    out = MakeExtended();
  } else if (name == "dead-range") {
    out = MakeDeadRange();
  } else if (name == "weak-tq65") {
    out = MakeWeakTq65();
  } else if (name == "blocked-y") {
    out = MakeBlockedY();
  } else if (name == "channel-2") {
    out = MakeChannel2();
  } else if (name == "refusing") {
    out = MakeRefusing();
  } else if (name == "board-line") {
    out = MakeBoardLine();
  } else if (name == "large") {
    out = MakeLarge();
  } else if (name == "skewed-calibration") {
    out = MakeSkewedCalibration();
  } else if (name == "no-config") {
    out = MakeNoConfig();
  } else if (name == "hotkeys") {
    out = MakeHotkeys();
  } else {
    return false;
  }
  return true;
}

FrameProfile DefaultProfile() {
  return Make4401();
}

// 46 - 16 = 30 bytes with the extended marker, and 64 - 16 = 48 without it.
std::size_t LayoutCapacity(bool extendedLayout) {
  return (extendedLayout ? kMarkerByte : kReportEnd) - kLayoutStart;
}

bool LampWordsFit(const FrameProfile& profile) {
  // Without the marker the text may take at most 48 - 16 = 32 bytes, so it ends before the words
  // at 48.
  return profile.extendedLayout || kLayoutStart + EncodeBoardLayout(profile).size() <= kWordsByte;
}

// X codes joined, a 0 byte, Y codes joined, another 0 byte. For 4401 that is 7 + 1 + 4 + 1 = 13
// bytes.
std::vector<std::uint8_t> EncodeBoardLayout(const FrameProfile& profile) {
  std::vector<std::uint8_t> text;
  for (const auto& code : profile.xBoards) text.insert(text.end(), code.begin(), code.end());
  text.push_back(0);
  for (const auto& code : profile.yBoards) text.insert(text.end(), code.begin(), code.end());
  text.push_back(0);
  return text;
}

bool ValidateLampFault(const LampFault& f, std::uint16_t xLampCount, std::uint16_t yLampCount,
                       const std::string& key, std::string* error) {
  // Axis and side are checked first, so the count lookup below only ever sees 0 or 1.
  if (f.axis > 1) {
    return Fail(error, key + ".axis: " + std::to_string(f.axis) + " is not an axis (0 = X, 1 = Y)");
  }
  if (f.side > 1) {
    return Fail(error, key + ".side: " + std::to_string(f.side) +
                           " is not a side (0 = sender, 1 = receiver)");
  }
  // first <= last, so a lastLamp on the axis puts firstLamp on it too. An axis with 0 lamps
  // rejects every range.
  if (f.firstLamp > f.lastLamp) {
    return Fail(error, key + ": firstLamp " + std::to_string(f.firstLamp) + " is after lastLamp " +
                           std::to_string(f.lastLamp));
  }
  const std::uint16_t count = f.axis == 0 ? xLampCount : yLampCount;
  if (f.lastLamp >= count) {
    return Fail(error, key + ".lastLamp: " + std::to_string(f.lastLamp) + " is not on the " +
                           (f.axis == 0 ? "X" : "Y") + " axis of " + std::to_string(count) +
                           " lamps");
  }
  return true;
}

// Checks run in this order and stop at the first failure, so *error holds only that message.
bool ValidateProfile(const FrameProfile& p, std::string* error) {
  if (!CheckText("model", p.model, kMaxModel, error)) return false;
  if (!CheckText("buildTime", p.buildTime, kMaxTimeText, error)) return false;
  if (!CheckText("factoryTime", p.factoryTime, kMaxTimeText, error)) return false;
  if (!CheckBoards("xBoards", p.xBoards, error)) return false;
  if (!CheckBoards("yBoards", p.yBoards, error)) return false;
  if (!CheckLamps(p, error)) return false;
  if (!CheckCalibration(p, error)) return false;
  if (!CheckScanOffsets(p, error)) return false;
  std::size_t used = EncodeBoardLayout(p).size();
  std::size_t capacity = LayoutCapacity(p.extendedLayout);
  // E.g. a non-extended text of 50 bytes exceeds the 48 bytes and fails here.
  if (used > capacity) {
    return Fail(error, "xBoards/yBoards: the layout text needs " + std::to_string(used) +
                           " bytes, the reply holds " + std::to_string(capacity) +
                           (p.extendedLayout ? " (bytes 16..45, before the extended marker)"
                                             : " (bytes 16..63)"));
  }
  // Without the marker a long layout would run into the words at 48..51.
  bool words = p.lampInfoWord48 != 0 || p.lampInfoWord50 != 0;
  // Only checked when either word is non-zero. E.g. a 40-byte text passes the capacity check but
  // reaches byte 16 + 40 - 1 = 55 and fails here.
  if (words && !LampWordsFit(p)) {
    return Fail(error, "lampInfoWord48/lampInfoWord50: the layout text reaches byte " +
                           std::to_string(kLayoutStart + used - 1) +
                           " and would overlap the words at bytes 48..51");
  }
  return true;
}

bool ResolveProfile(const std::string& nameOrPath, FrameProfile& out, std::string* error) {
  const std::string suffix = ".json";
  // Compares the last five characters, lower-casing the path's, so ".JSON" counts. A path of
  // exactly ".json" is too short and is looked up as a name instead.
  if (nameOrPath.size() > suffix.size() &&
      std::equal(suffix.rbegin(), suffix.rend(), nameOrPath.rbegin(),
                 [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return LoadProfileFile(nameOrPath, out, error);
  }
  if (BuiltInProfile(nameOrPath, out)) return true;
  std::string names;
  // Joins the built-in names with ", " for the error text.
  for (const auto& n : BuiltInProfileNames()) names += (names.empty() ? "" : ", ") + n;
  return Fail(error, "unknown frame profile \"" + nameOrPath + "\" (built in: " + names +
                         "; or a .json file)");
}

}  // namespace ostrel::vf
