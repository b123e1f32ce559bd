// A frame's traffic taken out of a capture: which device on which bus is the frame (by its
// descriptor, by its 64-byte reports beginning 0xFD or 0xFB, or as named), its identity, and
// the events a replay plays: the frame arriving, opened, each report written to it and sent by
// it, closed and leaving. Control transfers other than descriptors and output reports, and
// other devices, are skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_reader.h"
#include "capture/usb_descriptors.h"
#include "transport/report.h"

namespace ostrel::capture {

struct DeviceAddress {
  std::uint16_t bus = 0;
  std::uint8_t device = 0;
  friend bool operator==(const DeviceAddress&, const DeviceAddress&) = default;
  friend auto operator<=>(const DeviceAddress&, const DeviceAddress&) = default;
  std::string Text() const;  // "1.5", as Wireshark shows it
};
// "BUS.DEV" in decimal; nullopt for anything else.
std::optional<DeviceAddress> ParseDeviceAddress(const std::string& text);

enum class ReplayEventKind { kArrive, kOpen, kWrite, kReport, kClose, kUnplug };

struct ReplayEvent {
  ReplayEventKind kind = ReplayEventKind::kReport;
  std::uint64_t packet = 0;  // in the file, 1-based
  std::int64_t timeUs = 0;
  std::size_t device = 0;  // in FrameTraffic::devices
  Report data{};           // of a write or a report
  bool writeOk = true;     // a write that completed
};

struct FrameTraffic {
  std::vector<DeviceIdentity> devices;  // the frame's plug-ins, in order
  std::vector<DeviceAddress> addresses;
  std::vector<ReplayEvent> events;
  std::size_t writes = 0;
  std::uint64_t totalPackets = 0;  // in the file
  std::string cutOff;              // where the file was cut, as the reader said it; or empty
};

// The frame's traffic in `contents`, from the device named or the one that looks like a frame
// (a frame seen again at another address after a restart counts as the same frame). False
// with *error, one line naming `name`, when there is none or it is not clear which.
bool ExtractFrameTraffic(const CaptureContents& contents, std::optional<DeviceAddress> named,
                         const std::string& name, FrameTraffic& out, std::string* error);

}  // namespace ostrel::capture
