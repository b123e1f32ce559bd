// DeviceInfo: the tool's picture of the connected frame, filled by QueryDeviceInfo from five
// requests. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/report.h"

namespace ostrel {

class CTouchDevice;

struct DeviceInfo {
  int xLampCount = 0;
  int yLampCount = 0;
  std::string maxPointsText;
  std::string vidPidText;
  std::string modelText;
  std::string versionText;
  std::string versionSuffixText;
  std::string extraNumberText;
  std::string checksumText;
  bool wFlag = false;
  std::string buildTimeText;
  std::string checksumSuffixText;
  std::string factoryTimeText;
  std::string devicePath;
  int lampInfoByte10 = 0;
  int signalThreshold = 0;
  int lampInfoByte12 = 0;
  int lampInfoByte13 = 0;
  int barThresholdMiddle = 0;
  int barThresholdOther = 0;
  std::vector<int> xBoards;
  std::vector<int> yBoards;
  bool extendedLayout = false;
  int lampInfoWord48 = 0;
  int lampInfoWord50 = 0;
  int XMang = 0;
  int YMang = 0;
  int xEdgeParamA = 0;
  int yEdgeParamA = 0;
  int xEdgeParamC = 0;
  int yEdgeParamC = 0;
  int XCutStart = 0;
  int XCutEnd = 0;
  int YCutStart = 0;
  int YCutEnd = 0;
  int XCornerStart = 0;
  int XCornerEnd = 0;
  int YCornerStart = 0;
  int YCornerEnd = 0;

  bool operator==(const DeviceInfo&) const = default;
};

// The version text's leading decimal digits as a number ("4401" -> 4401, "" -> 0).
int VersionNumber(const DeviceInfo& info);
int VersionNumber(const std::string& versionText);

// Fills `out` from the frame; 0, the link error of the first failing step, ERR_REFUSED when
// the frame answered one "not done" (the identity step: ERR_BAD_REPLY), or ERR_BAD_REPLY. Every
// step counts, the factory time of the firmware that has one included. On success the record
// is also stored as the device's cached copy.
int QueryDeviceInfo(CTouchDevice& device, DeviceInfo& out);

// The board layout text of an FD A5 0x00 reply from byte 16 on: letters A..F are boards of
// 64, 32, 48, 56, 24, 40 lamps, any other character starts a two-digit number. Never reads
// past byte 63.
void ParseBoardLayout(const Report& reply, std::vector<int>& xBoards, std::vector<int>& yBoards);

}  // namespace ostrel
