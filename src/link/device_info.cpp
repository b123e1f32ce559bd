#include "link/device_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "link/commands.h"
#include "link/errors.h"
#include "link/text_codec.h"
#include "link/touch_device.h"

namespace ostrel {

namespace {

// Firmware after this version also reports its factory time.
constexpr int kLastVersionWithoutFactoryTime = 4399;
constexpr std::size_t kTimeTextBytes = 20;
constexpr std::size_t kModelTextStart = 5;
constexpr std::size_t kModelTextMax = kReportSize - kModelTextStart;  // 59

std::string Hex2(std::uint8_t a, std::uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x%02x", a, b);
  return buf;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

int Le16(const Report& r, std::size_t at) {
  return r[at] | (r[at + 1] << 8);
}

int Ask(CTouchDevice& device, std::uint8_t group, std::uint8_t sub, Report& reply) {
  return RequestDone(device, BuildRequest(kAppTarget, group, sub), reply);
}

void TakeIdentityReply(const Report& r, DeviceInfo& out) {
  out.vidPidText = Upper(Hex2(r[18], r[19]) + " & " + Hex2(r[21], r[20]));
  out.versionText = Hex2(r[23], r[22]);
  out.checksumText = Upper(Hex2(r[9], r[8]));
  out.maxPointsText = std::to_string(r[11]);
  out.extraNumberText = std::to_string(r[12]);
  out.wFlag = r[13] != 0;
  out.buildTimeText = FixedTextToUtf8(&r[24], kTimeTextBytes);
  out.versionSuffixText = Hex2(r[47], r[46]);
}

void TakeLampReply(const Report& r, DeviceInfo& out) {
  out.xLampCount = Le16(r, 6);
  out.yLampCount = Le16(r, 8);
  out.lampInfoByte10 = r[10];
  out.signalThreshold = r[11];
  out.lampInfoByte12 = r[12];
  out.lampInfoByte13 = r[13];
  out.barThresholdMiddle = r[14];
  out.barThresholdOther = r[15];
  ParseBoardLayout(r, out.xBoards, out.yBoards);
  out.extendedLayout = r[46] == 0xAA && r[47] == 0x55;
  out.lampInfoWord48 = Le16(r, 48);
  out.lampInfoWord50 = Le16(r, 50);
}

void TakeEdgeReply(const Report& r, DeviceInfo& out) {
  out.checksumSuffixText.clear();
  if (r[2] == 0x90) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " | %d%d%d%d", r[5], r[6], r[7], r[8]);
    out.checksumSuffixText = buf;
  }
  out.XMang = r[6];
  out.YMang = r[8];
  out.xEdgeParamC = r[9];
  out.xEdgeParamA = r[10];
  out.yEdgeParamC = r[11];
  out.yEdgeParamA = r[12];
  out.XCutStart = r[13];
  out.XCutEnd = r[14];
  out.YCutStart = r[15];
  out.YCutEnd = r[16];
  out.XCornerStart = Le16(r, 17);
  out.XCornerEnd = Le16(r, 19);
  out.YCornerStart = Le16(r, 21);
  out.YCornerEnd = Le16(r, 23);
}

}  // namespace

int VersionNumber(const std::string& versionText) {
  int n = 0;
  for (char c : versionText) {
    if (c < '0' || c > '9') break;
    if (n > 100000000) break;  // a version is four digits; never overflow on a long text
    n = n * 10 + (c - '0');
  }
  return n;
}

int VersionNumber(const DeviceInfo& info) {
  return VersionNumber(info.versionText);
}

int QueryDeviceInfo(CTouchDevice& device, DeviceInfo& out) {
  Report reply;

  // The identity's answer is checked as the probe checks it: "not done" is a bad reply too.
  if (int r = Ask(device, kGroupIdentity, 0x00, reply); r != kOk && r != ERR_REFUSED) return r;
  if (reply[2] != 0x80) return ERR_BAD_REPLY;
  TakeIdentityReply(reply, out);

  if (int r = Ask(device, kGroupIdentity, 0x01, reply); r != kOk) return r;
  out.modelText =
      Latin1ToUtf8(&reply[kModelTextStart], std::min<std::size_t>(reply[3], kModelTextMax));

  if (int r = Ask(device, kGroupLamps, 0x00, reply); r != kOk) return r;
  TakeLampReply(reply, out);
  out.devicePath = device.Link().Identity().devicePath;

  // The edge settings come with either status: 0x90 adds the checksum suffix, "not done" is a
  // frame without one.
  if (int r = Ask(device, kGroupSystem, 0x10, reply); r != kOk && r != ERR_REFUSED) return r;
  TakeEdgeReply(reply, out);

  if (VersionNumber(out) > kLastVersionWithoutFactoryTime) {
    // This firmware has a factory time: a failed read is a failed query, never an empty time.
    if (int r = Ask(device, kGroupIdentity, 0x08, reply); r != kOk) return r;
    out.factoryTimeText = FixedTextToUtf8(&reply[5], kTimeTextBytes);
  } else {
    // Older firmware has no factory time; a record reused across frames must not keep one.
    out.factoryTimeText.clear();
  }

  device.SetInfo(out);
  return kOk;
}

}  // namespace ostrel
