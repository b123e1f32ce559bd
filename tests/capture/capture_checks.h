// What every capture the tool writes must be to other tools: tshark reads it without a word,
// counts the packets the file holds, and shows every report's bytes as the tool sent them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "wireshark_tools.h"

namespace ostrel::capture::testing {

// The reports of a capture (interrupt transfers with 64 bytes) in lower-case hex, in order.
inline std::vector<std::string> ReportsOf(const CaptureContents& contents) {
  std::vector<std::string> hex;
  for (const UsbPacket& p : contents.packets) {
    if (p.header.transfer != TransferType::kInterrupt || p.data.size() != 64) continue;
    std::string h;
    for (std::uint8_t b : p.data) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      h += two;
    }
    hex.push_back(h);
  }
  return hex;
}

// Checks `path` against tshark; returns its number of packets (0 after a failure).
inline std::uint64_t CheckWithTshark(const std::string& path) {
  CaptureContents contents;
  std::string error;
  EXPECT_TRUE(ReadCaptureFile(path, contents, &error)) << error;
  EXPECT_TRUE(contents.cutOff.empty()) << contents.cutOff;
  EXPECT_EQ(TsharkFields(path, {"frame.number"}).size(), contents.total) << path;
  // The frame's reports, as a support engineer filters them (see docs/capture.md).
  std::vector<std::string> shown;
  for (const std::string& line : TsharkFields(path, {"usbhid.data", "usb.capdata"},
                                              "usb.transfer_type == 1 && usb.data_len == 64")) {
    shown.push_back(line.substr(0, line.find('\t')) + line.substr(line.find('\t') + 1));
  }
  EXPECT_EQ(shown, ReportsOf(contents)) << path;
  return contents.total;
}

}  // namespace ostrel::capture::testing
