// Reading a capture file: pcap or pcapng with usbmon link type 220 or 189, written by this tool,
// Wireshark, tshark or tcpdump. The file goes through the one reader of user files (a regular
// file, bounded) and libpcap parses it from memory. What a frame's replay needs is kept of each
// USB packet; a file cut off in a packet keeps the whole packets before it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "capture/usbmon.h"

namespace ostrel::capture {

// A capture larger than this is refused rather than read into memory.
inline constexpr std::size_t kMaxCaptureFileSize = std::size_t{256} << 20;
// Data bytes kept of a packet: enough for any descriptor a frame has.
inline constexpr std::size_t kMaxKeptData = 4096;

struct UsbPacket {
  std::uint64_t number = 0;  // 1-based, as Wireshark counts
  std::int64_t timeUs = 0;   // since the epoch
  UsbmonHeader header;
  std::vector<std::uint8_t> data;  // the captured data, at most kMaxKeptData bytes
};

struct CaptureContents {
  std::vector<UsbPacket> packets;  // control, interrupt and error packets; others left out
  std::uint64_t total = 0;         // packets in the file
  int linkType = 0;
  // "NAME: cut off in packet N; the N-1 before it are read" when the file ends inside a packet.
  std::string cutOff;
};

// False with *error (one line naming the file) for a file that cannot be read as a USB capture.
bool ReadCaptureFile(const std::string& path, CaptureContents& out, std::string* error);
// The same for a capture's bytes; `name` is what messages call them.
bool ReadCaptureBytes(std::span<const std::uint8_t> bytes, const std::string& name,
                      CaptureContents& out, std::string* error);

}  // namespace ostrel::capture
