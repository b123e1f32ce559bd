#include "transport/hidapi_transport.h"

#include <hidapi/hidapi.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace ostrel {

namespace {

// Short enough that Cancel is noticed at once, long enough not to spin.
constexpr int kReadSliceMs = 50;

// hid_init and hid_exit bracket the lifetime of every transport and handle of the process.
class Library {
 public:
  Library() { hid_init(); }
  ~Library() { hid_exit(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  static std::shared_ptr<Library> Acquire() {
    static std::mutex mutex;
    static std::weak_ptr<Library> current;
    std::lock_guard lock(mutex);
    auto library = current.lock();
    if (!library) {
      library = std::make_shared<Library>();
      current = library;
    }
    return library;
  }
};

std::string Utf8(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) {
    auto c = static_cast<std::uint32_t>(*text);
    if (c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

OpenError ErrorFromErrno(int code) {
  switch (code) {
    case EACCES:
    case EPERM:
      return OpenError::kPermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return OpenError::kNotFound;
    default:
      return OpenError::kFailed;
  }
}

// hidapi keeps one error text per device and rewrites it on every read and write, so the
// reader and a writer must not both touch the device once either has failed: a failure marks
// the handle dead for both sides, and errors are taken from errno, never from hid_error(dev).
class HidapiHandle : public HidHandle {
 public:
  HidapiHandle(std::shared_ptr<Library> library, hid_device* device)
      : library_(std::move(library)), device_(device) {}
  ~HidapiHandle() override { hid_close(device_); }
  HidapiHandle(const HidapiHandle&) = delete;
  HidapiHandle& operator=(const HidapiHandle&) = delete;

  bool Write(const Report& report, std::chrono::milliseconds /*timeout*/) override {
    // hidraw has no write time-out; the kernel gives up on the USB transfer after about
    // five seconds, which is what bounds this call.
    std::lock_guard lock(writeMutex_);
    if (dead_.load()) return false;
    const int written = hid_write(device_, report.data(), report.size());
    if (written != static_cast<int>(report.size())) {
      dead_.store(true);
      return false;
    }
    return true;
  }

  ReadResult Read(Report& out) override {
    // Room for a longer report, so that one is seen as such and dropped, not cut to size.
    unsigned char buffer[kReportSize * 2];
    while (true) {
      if (cancelled_.load()) return ReadResult::kCancelled;
      if (dead_.load()) return ReadResult::kGone;
      const int n = hid_read_timeout(device_, buffer, sizeof buffer, kReadSliceMs);
      if (n < 0) {
        dead_.store(true);
        return ReadResult::kGone;
      }
      if (n == static_cast<int>(kReportSize) && !cancelled_.load()) {
        std::memcpy(out.data(), buffer, kReportSize);
        return ReadResult::kReport;
      }
    }
  }

  void Cancel() override { cancelled_.store(true); }

 private:
  std::shared_ptr<Library> library_;
  hid_device* device_;
  std::mutex writeMutex_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> dead_{false};
};

class HidapiTransport : public HidTransport {
 public:
  HidapiTransport() : library_(Library::Acquire()) {}

  std::vector<HidDeviceEntry> Enumerate() override {
    std::lock_guard lock(mutex_);
    std::vector<HidDeviceEntry> entries;
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
      if (info->path == nullptr) continue;
      HidDeviceEntry entry;
      entry.path = info->path;
      entry.vendorId = info->vendor_id;
      entry.productId = info->product_id;
      entry.releaseNumber = info->release_number;
      entry.usagePage = info->usage_page;
      entry.usage = info->usage;
      entry.interfaceNumber = info->interface_number;
      entries.push_back(std::move(entry));
    }
    hid_free_enumeration(list);
    return entries;
  }

  OpenResult Open(const std::string& path) override {
    std::lock_guard lock(mutex_);
    OpenResult result;
    if (!CheckHidrawNode(path, &result)) return result;
    errno = 0;
    hid_device* device = hid_open_path(path.c_str());
    const int code = errno;
    if (device != nullptr) {
      result.handle = std::make_unique<HidapiHandle>(library_, device);
      return result;
    }
    // hidapi's error text is per thread, so it is safe to read here.
    result.error = ErrorFromErrno(code);
    result.message = Utf8(hid_error(nullptr));
    if (result.message.empty()) result.message = std::strerror(code);
    return result;
  }

  std::string Describe() const override { return "hid"; }

 private:
  // hidapi 0.13 crashes on a path that opens but is not a hidraw node, and opening an
  // arbitrary device node can have effects of its own; a path may come from the command line,
  // so only what sysfs names a hidraw node is handed to hidapi.
  static bool CheckHidrawNode(const std::string& path, OpenResult* result) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      const int code = errno;
      result->error = ErrorFromErrno(code);
      result->message = "cannot open " + path + ": " + std::strerror(code);
      return false;
    }
    if (!S_ISCHR(info.st_mode) || SubsystemOf(info.st_rdev) != "hidraw") {
      result->error = OpenError::kFailed;
      result->message = path + " is not a HID device node";
      return false;
    }
    return true;
  }

  static std::string SubsystemOf(dev_t device) {
    const std::string link = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                             std::to_string(minor(device)) + "/subsystem";
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string text(target, static_cast<std::size_t>(n));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
  }

  std::shared_ptr<Library> library_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<HidTransport> MakeHidapiTransport() {
  return std::make_shared<HidapiTransport>();
}

}  // namespace ostrel
