// What a capture records of the frame's traffic, as usbmon shows a USB bus: each plug-in of a
// frame as a device that arrives (its descriptors read, so the file carries its identity), each
// open of it, every report the tool writes (interrupt OUT on endpoint 0x01, submitted and
// completed) and every report the frame sends (interrupt IN on 0x81), each close and the unplug.
// A capture can be started and stopped while the tool runs; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/usb_descriptors.h"
#include "transport/report.h"

namespace ostrel::capture {

// Where captured frames appear: one bus, devices numbered from 2 as a root hub takes 1.
inline constexpr std::uint16_t kCaptureBus = 1;
inline constexpr std::uint8_t kFirstDeviceNumber = 2;
inline constexpr std::uint8_t kOutEndpoint = 0x01;
inline constexpr std::uint8_t kInEndpoint = 0x81;

struct CaptureStatus {
  bool active = false;
  std::string path;
  std::uint64_t packets = 0;     // written into the file
  std::uint64_t reportsIn = 0;   // from the frame
  std::uint64_t reportsOut = 0;  // from the tool
  std::string error;             // where writing stopped, or empty
};

class CaptureRecorder {
 public:
  CaptureRecorder();
  ~CaptureRecorder();
  CaptureRecorder(const CaptureRecorder&) = delete;
  CaptureRecorder& operator=(const CaptureRecorder&) = delete;

  // Begins a file (ending one in progress); frames open now are written as arriving and opened,
  // so the file stands on its own. False with *error when the file cannot be begun.
  bool Start(const std::string& path, std::string* error);
  // Ends the file; what it holds, with the place writing stopped if it did.
  CaptureStatus Stop();
  CaptureStatus Status() const;
  // After this many reports from the frame the file takes no more of them (0: no limit).
  void LimitReportsIn(std::uint64_t count);

  // The transport's side: one token per open handle.
  using Token = std::uint64_t;
  Token Opened(const DeviceIdentity& identity);
  // Before a report is written; the transfer's id, for Written.
  std::uint64_t Writing(Token token, const Report& report);
  void Written(Token token, std::uint64_t transfer, bool ok);
  void Received(Token token, const Report& report);
  void Closed(Token token);
  // The device of the handle left the bus.
  void Unplugged(Token token);

 private:
  struct Device {
    DeviceIdentity identity;
    std::uint8_t number = 0;
    bool present = true;
    std::uint64_t describedIn = 0;  // the file that holds its descriptors; 0 none
  };
  struct Handle {
    std::uint64_t device = 0;  // key in devices_
    std::uint64_t inTransfer = 0;
    bool gone = false;
  };

  UsbmonHeader Header(const Device& device, UrbEvent event, TransferType type,
                      std::uint8_t endpoint, std::uint64_t id) const;
  void Put(const UsbmonHeader& header, std::span<const std::uint8_t> data = {});
  void Describe(Device& device);
  void PutOpen(const Device& device, const Handle& handle);
  void PutInEnd(const Device& device, const Handle& handle, std::int32_t status);
  std::uint64_t NextTransfer() { return transferIds_ += 0x40; }

  mutable std::mutex mutex_;
  const std::chrono::steady_clock::time_point startSteady_;
  const std::chrono::system_clock::time_point startWall_;
  std::unique_ptr<CaptureFile> file_;
  std::uint64_t fileNumber_ = 0;
  CaptureStatus counts_;
  std::string lastError_;
  std::uint64_t reportLimit_ = 0;
  std::map<std::uint64_t, Device> devices_;
  std::uint64_t nextDevice_ = 1;
  std::map<Token, Handle> handles_;
  Token nextToken_ = 1;
  std::uint8_t nextNumber_ = kFirstDeviceNumber;
  std::uint64_t transferIds_ = 0xffff'8880'0000'0000;
};

// The desktop tool's recorder, which its About box starts and stops, and the command line's.
std::shared_ptr<CaptureRecorder> ProcessCaptureRecorder();

}  // namespace ostrel::capture
