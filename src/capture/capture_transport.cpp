#include "capture/capture_transport.h"

#include <mutex>
#include <utility>

namespace ostrel::capture {

namespace {

class CaptureHandle : public HidHandle {
 public:
  CaptureHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<CaptureRecorder> recorder,
                CaptureRecorder::Token token)
      : inner_(std::move(inner)), recorder_(std::move(recorder)), token_(token) {}
  ~CaptureHandle() override { recorder_->Closed(token_); }

  bool Write(const Report& report, std::chrono::milliseconds timeout) override {
    // Noted before it goes, so that no reply to it can come first in the file.
    const std::uint64_t transfer = recorder_->Writing(token_, report);
    const bool ok = inner_->Write(report, timeout);
    recorder_->Written(token_, transfer, ok);
    return ok;
  }
  ReadResult Read(Report& out) override { return Noted(inner_->Read(out), out); }
  std::optional<ReadResult> TryRead(Report& out) override {
    std::optional<ReadResult> r = inner_->TryRead(out);
    if (r) Noted(*r, out);
    return r;
  }
  // The link tells what came before a request from what came after by waiting here and taking
  // the report itself: the report is noted when it is taken, as with the other reads.
  std::optional<ReadResult> WaitForReport() override {
    std::optional<ReadResult> r = inner_->WaitForReport();
    if (r == ReadResult::kGone) recorder_->Unplugged(token_);
    return r;
  }
  void BeginPolling() override { inner_->BeginPolling(); }
  void EndPolling() override { inner_->EndPolling(); }
  void Cancel() override { inner_->Cancel(); }

 private:
  ReadResult Noted(ReadResult r, const Report& report) {
    if (r == ReadResult::kReport) recorder_->Received(token_, report);
    if (r == ReadResult::kGone) recorder_->Unplugged(token_);
    return r;
  }

  std::unique_ptr<HidHandle> inner_;
  std::shared_ptr<CaptureRecorder> recorder_;
  const CaptureRecorder::Token token_;
};

class CaptureTransport : public HidTransport {
 public:
  CaptureTransport(std::shared_ptr<HidTransport> inner, std::shared_ptr<CaptureRecorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}

  std::vector<HidDeviceEntry> Enumerate() override {
    std::vector<HidDeviceEntry> entries = inner_->Enumerate();
    std::lock_guard lock(mutex_);
    listed_ = entries;
    return entries;
  }

  OpenResult Open(const std::string& path) override {
    OpenResult opened = inner_->Open(path);
    if (!opened.handle) return opened;
    DeviceIdentity identity;
    {
      std::lock_guard lock(mutex_);
      identity = IdentityOf(path, listed_);
    }
    const CaptureRecorder::Token token = recorder_->Opened(identity);
    opened.handle = std::make_unique<CaptureHandle>(std::move(opened.handle), recorder_, token);
    return opened;
  }

  std::string Describe() const override { return inner_->Describe(); }
  std::string Problem() const override { return inner_->Problem(); }
  // Every program on the wrapped frame must take the same request lock.
  std::string LockName() const override { return inner_->LockName(); }

 private:
  std::shared_ptr<HidTransport> inner_;
  std::shared_ptr<CaptureRecorder> recorder_;
  std::mutex mutex_;
  std::vector<HidDeviceEntry> listed_;  // the last enumeration: the identity of what is opened
};

}  // namespace

std::shared_ptr<HidTransport> MakeCaptureTransport(std::shared_ptr<HidTransport> inner,
                                                   std::shared_ptr<CaptureRecorder> recorder) {
  return std::make_shared<CaptureTransport>(std::move(inner), std::move(recorder));
}

}  // namespace ostrel::capture
