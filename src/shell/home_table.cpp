/*
 * Builds the label and value texts of the home page's information table and of its boot-loader
 * download request, each row carrying the y of the separator above it, with rows 30 px apart.
 * InformationRows fills eight rows from DeviceInfo and adds a ninth row only when VersionNumber
 * reaches 4400. InformationClosingLine then follows whichever row ends up last.
 */
#include "shell/home_table.h"

#include <cctype>
#include <cstdio>

#include "platform/ui_text.h"

namespace ostrel {
namespace {

std::string Upper(std::string s) {
  // Passes each byte through unsigned char, since std::toupper must not receive negative values
  // other than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string BoardText(char axis, const std::vector<int>& boards) {
  // Each count is followed by '+' and the last character is dropped: with no boards that
  // character is the colon.
  std::string text = std::string("[") + axis + ":";
  for (int b : boards) text += std::to_string(b) + "+";
  // Drops the trailing '+': boards {64, 64, 32} build "[X:64+64+32+" and become "[X:64+64+32]".
  text.pop_back();
  return text + "]";
}

std::vector<HomeRow> InformationRows(const DeviceInfo& info) {
  // The " | W" part is added only when wFlag is set, so the row reads, for example,
  // "checksum+suffix | extra | W".
  std::string checksum = info.checksumText + info.checksumSuffixText + " | " + info.extraNumberText;
  if (info.wFlag) checksum += " | W";
  std::vector<HomeRow> rows = {
      {253, OSTREL_TR("ostrel", "Model"), info.modelText},
      {283, OSTREL_TR("ostrel", "Version"), info.versionText + " | " + info.versionSuffixText},
      {313, OSTREL_TR("ostrel", "CheckSum"), checksum},
      {343, OSTREL_TR("ostrel", "MAX Point"), info.maxPointsText},
      {373, OSTREL_TR("ostrel", "Board Pin"), BoardText('X', info.xBoards)},
      {403, "", BoardText('Y', info.yBoards)},
      {433, OSTREL_TR("ostrel", "VID&PID"), info.vidPidText},
      {463, OSTREL_TR("ostrel", "Bulid Time"), info.buildTimeText},
  };
  if (VersionNumber(info) >= 4400)
    rows.push_back({493, OSTREL_TR("ostrel", "Factory Time"), info.factoryTimeText});
  return rows;
}

int InformationClosingLine(const DeviceInfo& info) {
  // Rebuilds the rows to find the last one: 463 + 30 = 493 without the factory row, and 493 + 30 =
  // 523 with it.
  return InformationRows(info).back().lineY + 30;
}

std::vector<HomeRow> DownloadRequestRows(const LoaderIdentity& loader) {
  char version[16];
  // %4x gives lower-case hex padded with spaces to four places, so release 0x1a2 reads " 1a2".
  // Only the ids below pass through Upper.
  std::snprintf(version, sizeof version, "%4x", static_cast<unsigned>(loader.releaseNumber));
  char ids[32];
  std::snprintf(ids, sizeof ids, "%4x | %4x", static_cast<unsigned>(loader.vendorId),
                static_cast<unsigned>(loader.productId));
  return {{273, OSTREL_TR("ostrel", "Model"), "BootLoader"},
          {303, OSTREL_TR("ostrel", "Version"), version},
          {333, OSTREL_TR("ostrel", "VID&PID"), Upper(ids)}};
}

}  // namespace ostrel
