// The way down to a frame: enumerate HID devices, open one, exchange 64-byte reports.
// Implemented by hidapi (real frames), a Unix socket (a served frame), the in-process
// virtual frame and, in tests, a scripted transport.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/report.h"

namespace ostrel {

// One entry of an enumeration: one HID collection of one device node. Several entries may
// share a path (one per top-level collection).
struct HidDeviceEntry {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint16_t releaseNumber = 0;
  std::uint16_t usagePage = 0;  // 0 when the backend does not know
  std::uint16_t usage = 0;
  int interfaceNumber = -1;
};

enum class ReadResult {
  kReport,     // one 64-byte report was stored
  kCancelled,  // Cancel() was called
  kGone,       // the device went away or failed
};

// An open device. Write and Read may be called from different threads at the same time;
// everything else is serialised by the caller.
class HidHandle {
 public:
  virtual ~HidHandle() = default;
  // Writes one report; false when it was not written within the time-out.
  virtual bool Write(const Report& report, std::chrono::milliseconds timeout) = 0;
  // Blocks until an input report arrives, the handle is cancelled or the device is gone.
  virtual ReadResult Read(Report& out) = 0;
  // A report that is already waiting, taken without blocking, or nullopt when none waits.
  // May run beside a Read on another thread; each report goes to one of them. Handles that
  // cannot read that way never have one waiting.
  virtual std::optional<ReadResult> TryRead(Report& /*out*/) { return std::nullopt; }
  // Blocks until a report waits to be taken by TryRead (kReport), the handle is cancelled or
  // the device is gone, without taking the report: the caller then takes it at a moment of its
  // choosing, so that it can tell a report that came before a request from one that came after.
  // nullopt: this handle cannot wait apart from reading, and its reader uses Read.
  virtual std::optional<ReadResult> WaitForReport() { return std::nullopt; }
  // Between these a caller polls with TryRead, so a blocking Read need not be woken for the
  // reports that come meanwhile; EndPolling wakes it for any that were left.
  virtual void BeginPolling() {}
  virtual void EndPolling() {}
  // Wakes a Read in progress; every later Read returns kCancelled at once.
  virtual void Cancel() = 0;
};

enum class OpenError { kNone, kNotFound, kPermissionDenied, kFailed };

struct OpenResult {
  std::unique_ptr<HidHandle> handle;
  OpenError error = OpenError::kNone;
  std::string message;  // system text for the error, empty on success
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;
  virtual std::vector<HidDeviceEntry> Enumerate() = 0;
  virtual OpenResult Open(const std::string& path) = 0;
  // A short name for messages, for example "hid" or "socket:/run/frame".
  virtual std::string Describe() const = 0;
  // Why the last Enumerate listed nothing or the last Open failed, where the transport knows
  // more than "no device" (a served frame: "PATH: not a socket"); empty otherwise.
  virtual std::string Problem() const { return {}; }
  // The name of the request lock that every program reaching the same frames this way takes:
  // the one machine-wide name for HID devices; a transport that reaches one frame of its own
  // (a served frame) names it after that frame. A transport that wraps another returns its.
  virtual std::string LockName() const { return "DEVICESEVICE"; }
};

}  // namespace ostrel
