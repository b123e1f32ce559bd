/*
 * Writes the tool's HID traffic with a frame into a pcap file as usbmon URBs, so a capture looks
 * like a USB bus. Opened hands out tokens for handles, and each handle points to a Device that
 * carries a USB-style number cycling up to 127. Each file begins, for every present device, with
 * its descriptors as GET_DESCRIPTOR control transfers, written once per file. An IN interrupt
 * submit stays open per handle. Reports become interrupt submits and completions, and Closed or
 * Unplugged ends the IN transfer with a killed or shutdown status. Every public method takes one
 * mutex.
 */
#include "capture/capture_recorder.h"

#include <algorithm>

namespace ostrel::capture {

namespace {

constexpr std::uint32_t kUrbDirIn = 0x200;  // the kernel's URB_DIR_IN transfer flag
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kStandardDeviceIn = 0x80;
constexpr std::uint8_t kStandardInterfaceIn = 0x81;
constexpr std::uint16_t kEnglish = 0x0409;
// USB device addresses run up to 127, so numbers wrap after it.
constexpr std::uint8_t kDeviceNumberLimit = 127;

}  // namespace

// Both clocks are read together, so Header can turn steady elapsed time into a time of day.
CaptureRecorder::CaptureRecorder()
    : startSteady_(std::chrono::steady_clock::now()),
      startWall_(std::chrono::system_clock::now()) {}

CaptureRecorder::~CaptureRecorder() {
  Stop();
}

bool CaptureRecorder::Start(const std::string& path, std::string* error) {
  // The file is created before the lock; if that fails, the current file and its counts stay as
  // they were.
  std::unique_ptr<CaptureFile> file = CaptureFile::Create(path, error);
  if (!file) return false;
  std::lock_guard lock(mutex_);
  if (file_) file_->Close();
  file_ = std::move(file);
  // A new file number makes Describe write each device's descriptors again into this file.
  ++fileNumber_;
  counts_ = {};
  counts_.active = true;
  counts_.path = path;
  lastError_.clear();
  // Handles already open get their descriptors and a fresh IN submit, so the new file can be read
  // without the earlier one.
  for (auto& [token, handle] : handles_) {
    Device& device = devices_.at(handle.device);
    if (!device.present || handle.gone) continue;
    Describe(device);
    PutOpen(device, handle);
  }
  return true;
}

CaptureStatus CaptureRecorder::Stop() {
  std::lock_guard lock(mutex_);
  // Without a file, the counts of the last stopped file come back unchanged.
  if (!file_) return counts_;
  file_->Close();
  counts_.packets = file_->Packets();
  counts_.error = file_->Error();
  counts_.active = false;
  file_.reset();
  return counts_;
}

CaptureStatus CaptureRecorder::Status() const {
  std::lock_guard lock(mutex_);
  CaptureStatus s = counts_;
  if (file_) {
    s.packets = file_->Packets();
    s.error = file_->Error();
  }
  return s;
}

UsbmonHeader CaptureRecorder::Header(const Device& device, UrbEvent event, TransferType type,
                                     std::uint8_t endpoint, std::uint64_t id) const {
  UsbmonHeader h;
  h.id = id;
  h.event = event;
  h.transfer = type;
  h.endpoint = endpoint;
  h.device = device.number;
  h.bus = kCaptureBus;
  // Submits are in progress and completions succeed; callers override the status where a transfer
  // ended otherwise.
  h.status = event == UrbEvent::kSubmit ? kStatusInProgress : kStatusOk;
  h.interval = type == TransferType::kInterrupt ? 1 : 0;
  if ((endpoint & kEndpointIn) != 0) h.transferFlags = kUrbDirIn;
  // A steady clock from the wall-clock start: the file's times are those of day, and a clock
  // set meanwhile does not bend the intervals between packets.
  const auto now = startWall_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::steady_clock::now() - startSteady_);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
  // For example, 5'123'456 µs splits into 5 seconds and 123456 microseconds.
  h.seconds = us.count() / 1'000'000;
  h.microseconds = static_cast<std::int32_t>(us.count() % 1'000'000);
  return h;
}

void CaptureRecorder::Put(const UsbmonHeader& header, std::span<const std::uint8_t> data) {
  // Once a write has failed, nothing more is written, and lastError_ keeps the first failure.
  if (!file_ || file_->Failed()) return;
  if (!file_->Write(header, data)) lastError_ = file_->Error();
}

void CaptureRecorder::Describe(Device& device) {
  // At most once per file for each device.
  if (device.describedIn == fileNumber_) return;
  device.describedIn = fileNumber_;
  struct Read {
    std::uint8_t requestType;
    std::uint8_t type;
    std::uint8_t index;
    std::uint16_t language;
    std::vector<std::uint8_t> data;
  };
  const DeviceIdentity& id = device.identity;
  std::vector<Read> reads = {
      {kStandardDeviceIn, kDescriptorDevice, 0, 0, DeviceDescriptor(id)},
      {kStandardDeviceIn, kDescriptorConfiguration, 0, 0, ConfigurationDescriptor(id)},
  };
  if (!id.path.empty()) {
    reads.push_back({kStandardDeviceIn, kDescriptorString, kPathStringIndex, kEnglish,
                     PathStringDescriptor(id.path)});
  }
  // A negative interface number is written as interface 0.
  const auto interface = static_cast<std::uint16_t>(std::max(id.interfaceNumber, 0));
  reads.push_back({kStandardInterfaceIn, kDescriptorHidReport, 0, interface, ReportDescriptor(id)});
  for (const Read& r : reads) {
    const std::uint64_t transfer = NextTransfer();
    // Lengths are cut to 16 bits, as the setup packet's field holds them.
    const auto length = static_cast<std::uint16_t>(r.data.size());
    UsbmonHeader submit =
        Header(device, UrbEvent::kSubmit, TransferType::kControl, kEndpointIn, transfer);
    submit.setupFlag = kSetupPresent;
    submit.dataFlag = kDataInSubmit;
    submit.length = length;
    // wIndex is the interface for the HID report descriptor, the language for a string and 0
    // otherwise.
    const std::uint16_t index = r.type == kDescriptorHidReport ? interface : r.language;
    // wValue has the type in its high byte and the index in its low, so type 3 with index 2 gives
    // 0x0302.
    EncodeSetup({r.requestType, kGetDescriptor, static_cast<std::uint16_t>(r.type << 8 | r.index),
                 index, length},
                submit.setup);
    // The submit carries only the setup, and the completion after it carries the descriptor bytes.
    Put(submit);
    UsbmonHeader done =
        Header(device, UrbEvent::kComplete, TransferType::kControl, kEndpointIn, transfer);
    done.length = length;
    done.captured = length;
    Put(done, r.data);
  }
}

// The IN transfer stays open: Received completes it with the same id, and PutInEnd ends it.
void CaptureRecorder::PutOpen(const Device& device, const Handle& handle) {
  UsbmonHeader h =
      Header(device, UrbEvent::kSubmit, TransferType::kInterrupt, kInEndpoint, handle.inTransfer);
  h.dataFlag = kDataInSubmit;
  h.length = kReportSize;
  Put(h);
}

void CaptureRecorder::PutInEnd(const Device& device, const Handle& handle, std::int32_t status) {
  UsbmonHeader h =
      Header(device, UrbEvent::kComplete, TransferType::kInterrupt, kInEndpoint, handle.inTransfer);
  h.status = status;
  h.dataFlag = kDataInSubmit;
  Put(h);
}

CaptureRecorder::Token CaptureRecorder::Opened(const DeviceIdentity& identity) {
  std::lock_guard lock(mutex_);
  // A present device with the same identity is reused, so one frame keeps its number across
  // handles.
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& d) {
    return d.second.present && d.second.identity == identity;
  });
  if (it == devices_.end()) {
    // Another plug-in, as USB numbers a device again each time it arrives. A device no handle
    // holds is taken to have left: the tool talks to one frame at a time.
    std::erase_if(devices_, [&](const auto& d) {
      return std::none_of(handles_.begin(), handles_.end(),
                          [&](const auto& h) { return h.second.device == d.first; });
    });
    Device device;
    device.identity = identity;
    device.number = nextNumber_;
    // For example, 127 is followed by kFirstDeviceNumber.
    nextNumber_ = nextNumber_ >= kDeviceNumberLimit ? kFirstDeviceNumber : nextNumber_ + 1;
    it = devices_.emplace(nextDevice_++, std::move(device)).first;
  }
  Handle handle;
  handle.device = it->first;
  // The IN transfer id is taken even without a file, so a later Start can use it.
  handle.inTransfer = NextTransfer();
  const Token token = nextToken_++;
  if (file_) {
    Describe(it->second);
    PutOpen(it->second, handle);
  }
  handles_[token] = handle;
  return token;
}

std::uint64_t CaptureRecorder::Writing(Token token, const Report& report) {
  std::lock_guard lock(mutex_);
  // An id is taken even when nothing is written, so the caller always has one to pass to Written.
  const std::uint64_t transfer = NextTransfer();
  auto it = handles_.find(token);
  if (it == handles_.end() || !file_) return transfer;
  UsbmonHeader h = Header(devices_.at(it->second.device), UrbEvent::kSubmit,
                          TransferType::kInterrupt, kOutEndpoint, transfer);
  h.length = kReportSize;
  h.captured = kReportSize;
  Put(h, report);
  ++counts_.reportsOut;
  return transfer;
}

void CaptureRecorder::Written(Token token, std::uint64_t transfer, bool ok) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end() || !file_) return;
  UsbmonHeader h = Header(devices_.at(it->second.device), UrbEvent::kComplete,
                          TransferType::kInterrupt, kOutEndpoint, transfer);
  h.dataFlag = kDataOutComplete;
  // A failed write is shown as timed out, with no data length.
  h.status = ok ? kStatusOk : kStatusTimedOut;
  h.length = ok ? kReportSize : 0;
  Put(h);
}

void CaptureRecorder::LimitReportsIn(std::uint64_t count) {
  std::lock_guard lock(mutex_);
  reportLimit_ = count;
}

void CaptureRecorder::Received(Token token, const Report& report) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end() || !file_) return;
  // A limit of 0 means no limit; with a limit of 100, the 101st report in and all later ones are
  // dropped, while reports out are not limited.
  if (reportLimit_ != 0 && counts_.reportsIn >= reportLimit_) return;
  UsbmonHeader h = Header(devices_.at(it->second.device), UrbEvent::kComplete,
                          TransferType::kInterrupt, kInEndpoint, it->second.inTransfer);
  h.length = kReportSize;
  h.captured = kReportSize;
  Put(h, report);
  ++counts_.reportsIn;
}

void CaptureRecorder::Closed(Token token) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end()) return;
  const std::uint64_t device = it->second.device;
  // A handle that heard the device go writes nothing more, since Unplugged already ended the
  // transfer for the device.
  if (file_ && !it->second.gone) PutInEnd(devices_.at(device), it->second, kStatusKilled);
  handles_.erase(it);
  // A device that left the bus is forgotten with its last handle.
  const bool held = std::any_of(handles_.begin(), handles_.end(),
                                [&](const auto& h) { return h.second.device == device; });
  // A device still present stays, so a later Opened with the same identity gets its number again.
  if (!held && !devices_.at(device).present) devices_.erase(device);
}

void CaptureRecorder::Unplugged(Token token) {
  std::lock_guard lock(mutex_);
  auto it = handles_.find(token);
  if (it == handles_.end() || it->second.gone) return;
  it->second.gone = true;
  Device& device = devices_.at(it->second.device);
  // Every handle of the device hears it go; the bus shows it once.
  if (!device.present) return;
  device.present = false;
  if (file_) PutInEnd(device, it->second, kStatusShutdown);
}

std::shared_ptr<CaptureRecorder> ProcessCaptureRecorder() {
  // A function-local static is built once, on the first call, even with several threads calling.
  static const auto recorder = std::make_shared<CaptureRecorder>();
  return recorder;
}

}  // namespace ostrel::capture
