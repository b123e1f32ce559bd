// A capture file being written: classic pcap, link type 220 (usbmon with its 64-byte header),
// written with libpcap. Every packet is flushed to the file as it is written, so a tool that is
// killed leaves a file that reads up to its last packet; when a write fails (a full disk) the
// file is cut back to its last whole packet and writing stops, with the place said.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "capture/usbmon.h"

namespace ostrel::capture {

class CaptureFile {
 public:
  // Begins a capture at `path`: an existing file there stays until the new one holds its
  // header. Null with *error (one line naming the path) when it cannot be begun.
  static std::unique_ptr<CaptureFile> Create(const std::string& path, std::string* error);
  ~CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // One packet: the header (its time and lengths as given) and `data` after it. False once
  // writing has failed; Error() then says where the file stops.
  bool Write(const UsbmonHeader& header, std::span<const std::uint8_t> data);
  // Flushes to disk and closes; false (with Error()) when that fails.
  bool Close();

  const std::string& Path() const { return path_; }
  std::uint64_t Packets() const { return packets_; }
  bool Failed() const { return !error_.empty(); }
  // "PATH: stopped writing after packet N: <system error>", or empty.
  const std::string& Error() const { return error_; }

 private:
  struct Pcap;
  CaptureFile(std::string path, std::unique_ptr<Pcap> pcap);
  void Fail(int err);

  std::string path_;
  std::unique_ptr<Pcap> pcap_;
  std::uint64_t packets_ = 0;
  std::int64_t wholeUpTo_ = 0;  // the file's size after the last packet that was written whole
  std::string error_;
};

}  // namespace ostrel::capture
