// A virtual frame with short delays, an open handle read on its own thread, and a record of
// bus changes, so tests can wait for replies and arrivals with a time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel::vf::testing {

using namespace std::chrono_literals;

// Generous: only reached when something is wrong.
inline constexpr auto kPatience = 3s;
// How long "no reply" is waited for.
inline constexpr auto kQuiet = 60ms;

inline Report Req(std::initializer_list<std::uint8_t> bytes) {
  Report r{};
  std::size_t i = 0;
  for (std::uint8_t b : bytes) r[i++] = b;
  return r;
}

inline FrameTimings FastTimings() {
  FrameTimings t;
  t.restartDrop = 1ms;
  t.loaderAppear = 5ms;
  t.loaderWindow = 150ms;
  t.appAppear = 5ms;
  return t;
}

// Reads one handle on a thread and queues what it gets.
class HandleReader {
 public:
  explicit HandleReader(std::unique_ptr<HidHandle> handle) : handle_(std::move(handle)) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~HandleReader() {
    handle_->Cancel();
    thread_.join();
  }

  HidHandle& Handle() { return *handle_; }

  std::optional<Report> Next(std::chrono::milliseconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return std::nullopt;
    Report r = queue_.front();
    queue_.pop_front();
    return r;
  }
  // The next report for which `match` holds; others are skipped.
  std::optional<Report> NextWhere(const std::function<bool(const Report&)>& match,
                                  std::chrono::milliseconds timeout = kPatience) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      auto r = Next(left);
      if (!r) return std::nullopt;
      if (match(*r)) return r;
    }
  }
  // Waits until Read() returned kGone.
  bool WaitGone(std::chrono::milliseconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return gone_; });
  }
  std::size_t Pending() {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  void Loop() {
    while (true) {
      Report r{};
      ReadResult result = handle_->Read(r);
      std::lock_guard lock(mutex_);
      if (result == ReadResult::kReport) {
        queue_.push_back(r);
      } else {
        gone_ = result == ReadResult::kGone;
        cv_.notify_all();
        return;
      }
      cv_.notify_all();
    }
  }

  std::unique_ptr<HidHandle> handle_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Report> queue_;
  bool gone_ = false;
  std::thread thread_;
};

// Records bus changes.
class BusRecorder : public FrameListener {
 public:
  struct Event {
    bool present;
    HidDeviceEntry entry;
  };
  void OnReport(const Report&) override {}
  void OnBusChange(bool present, const HidDeviceEntry& entry) override {
    std::lock_guard lock(mutex_);
    events_.push_back({present, entry});
    cv_.notify_all();
  }
  // Waits for the next event after those already taken.
  std::optional<Event> Next(std::chrono::milliseconds timeout = kPatience) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [&] { return taken_ < events_.size(); })) return std::nullopt;
    return events_[taken_++];
  }
  std::size_t Count() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
  std::size_t taken_ = 0;
};

// A frame, its transport and a bus recorder; Connect() opens the present device.
struct FrameRig {
  std::shared_ptr<VirtualFrame> frame;
  std::shared_ptr<VirtualTransport> transport;
  BusRecorder bus;

  // With `manualClock` the frame's time moves only by Pass().
  explicit FrameRig(const FrameProfile& profile = DefaultProfile(),
                    FrameTimings timings = FastTimings(), bool manualClock = false) {
    FrameOptions options;
    options.timings = timings;
    options.manualClock = manualClock;
    frame = std::make_shared<VirtualFrame>(profile, options);
    transport = std::make_shared<VirtualTransport>(frame);
    frame->AddListener(&bus);
  }
  ~FrameRig() { frame->RemoveListener(&bus); }

  std::unique_ptr<HandleReader> Connect() {
    auto entries = transport->Enumerate();
    if (entries.empty()) {
      ADD_FAILURE() << "no frame on the bus";
      return nullptr;
    }
    OpenResult opened = transport->Open(entries.front().path);
    if (!opened.handle) {
      ADD_FAILURE() << "open failed: " << opened.message;
      return nullptr;
    }
    return std::make_unique<HandleReader>(std::move(opened.handle));
  }

  // Lets the frame's manual clock run on by `span`: every step due by then has happened when
  // this returns.
  void Pass(std::chrono::microseconds span) { frame->AdvanceClock(span); }

  // Writes a request and returns the first report that comes back.
  static std::optional<Report> Exchange(HandleReader& reader, const Report& request,
                                        std::chrono::milliseconds timeout = kPatience) {
    if (!reader.Handle().Write(request, 400ms)) return std::nullopt;
    return reader.Next(timeout);
  }

  // Waits for the arrival of a device with this product id.
  bool WaitArrival(std::uint16_t productId, std::chrono::milliseconds timeout = kPatience) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      auto e = bus.Next(std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now()));
      if (!e) return false;
      if (e->present && e->entry.productId == productId) return true;
    }
    return false;
  }
};

}  // namespace ostrel::vf::testing
