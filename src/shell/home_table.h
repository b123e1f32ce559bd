// The texts of the home page's information table and of its firmware download request, shared
// by the page and by `ostrel info`.
#pragma once

#include <string>
#include <vector>

#include "link/boot_loader.h"
#include "link/device_info.h"
#include "platform/ui_text.h"

namespace ostrel {

struct HomeRow {
  int lineY = 0;  // the separator above the row; label and value are drawn 7 px below
  std::string label;
  std::string value;
};

inline constexpr const char* kHomeTitle = OSTREL_TR("ostrel", "Device Information");
inline constexpr const char* kDownloadRequest =
    OSTREL_TR("ostrel", "Need to download firmware program !!!");

// "[X:64+64+32]", or "[X]" with no boards.
std::string BoardText(char axis, const std::vector<int>& boards);

// The rows from "Model" to "Bulid Time", and "Factory Time" from firmware 4400 on.
std::vector<HomeRow> InformationRows(const DeviceInfo& info);
// The separator under the last row.
int InformationClosingLine(const DeviceInfo& info);

// "Model", "Version", "VID&PID" of a frame that waits in its boot loader.
std::vector<HomeRow> DownloadRequestRows(const LoaderIdentity& loader);

// The hardware check is offered from firmware 4300 on.
inline bool OffersHardwareCheck(const DeviceInfo& info) {
  return VersionNumber(info) > 4299;
}

}  // namespace ostrel
