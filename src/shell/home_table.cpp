#include "shell/home_table.h"

#include <cctype>
#include <cstdio>

namespace ostrel {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string BoardText(char axis, const std::vector<int>& boards) {
  // Each count is followed by '+' and the last character is dropped: with no boards that
  // character is the colon.
  std::string text = std::string("[") + axis + ":";
  for (int b : boards) text += std::to_string(b) + "+";
  text.pop_back();
  return text + "]";
}

std::vector<HomeRow> InformationRows(const DeviceInfo& info) {
  std::string checksum = info.checksumText + info.checksumSuffixText + " | " + info.extraNumberText;
  if (info.wFlag) checksum += " | W";
  std::vector<HomeRow> rows = {
      {253, "Model", info.modelText},
      {283, "Version", info.versionText + " | " + info.versionSuffixText},
      {313, "CheckSum", checksum},
      {343, "MAX Point", info.maxPointsText},
      {373, "Board Pin", BoardText('X', info.xBoards)},
      {403, "", BoardText('Y', info.yBoards)},
      {433, "VID&PID", info.vidPidText},
      {463, "Bulid Time", info.buildTimeText},
  };
  if (VersionNumber(info) >= 4400) rows.push_back({493, "Factory Time", info.factoryTimeText});
  return rows;
}

int InformationClosingLine(const DeviceInfo& info) {
  return InformationRows(info).back().lineY + 30;
}

std::vector<HomeRow> DownloadRequestRows(const LoaderIdentity& loader) {
  char version[16];
  std::snprintf(version, sizeof version, "%4x", static_cast<unsigned>(loader.releaseNumber));
  char ids[32];
  std::snprintf(ids, sizeof ids, "%4x | %4x", static_cast<unsigned>(loader.vendorId),
                static_cast<unsigned>(loader.productId));
  return {{273, "Model", "BootLoader"}, {303, "Version", version}, {333, "VID&PID", Upper(ids)}};
}

}  // namespace ostrel
