// A transport whose devices and answers are set by a test: it records every written report
// and answers through a responder function. Used for byte-exact tests of the link and the
// command layer.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/hid_transport.h"

namespace ostrel {

// A report with the given leading bytes, the rest zero.
Report MakeReport(std::initializer_list<std::uint8_t> bytes);

class ScriptedTransport : public HidTransport {
 public:
  // Given each written report, returns the reports the device sends back (possibly none).
  using Responder = std::function<std::vector<Report>(const Report& request)>;

  void AddDevice(const HidDeviceEntry& entry);
  void RemoveDevice(const std::string& path);
  void SetOpenError(const std::string& path, OpenError error);
  void SetResponder(Responder responder);
  // Writes fail (as on a vanished device) while set.
  void SetWritesFail(bool fail);

  // Delivers a report to every open handle, as the device sending it unasked.
  void Inject(const Report& report);
  // Reports already queued, and those to come, wait unread by every open handle's Read until
  // the next report is written, as behind a reader thread that is slow to run; a TryRead still
  // takes them.
  void HoldReadsUntilNextWrite();
  // Every open handle's reads and writes fail from now on, and the device is removed.
  void Unplug(const std::string& path);

  std::vector<Report> Written() const;
  void ClearWritten();
  int OpenCount() const;

  std::vector<HidDeviceEntry> Enumerate() override;
  OpenResult Open(const std::string& path) override;
  std::string Describe() const override { return "scripted"; }

 private:
  struct Channel;
  class Handle;
  friend class Handle;
  bool HandleWrite(Channel& channel, const Report& report);
  std::vector<std::weak_ptr<Channel>> HeldChannels();

  mutable std::mutex mutex_;
  std::vector<HidDeviceEntry> devices_;
  std::map<std::string, OpenError> openErrors_;
  Responder responder_;
  bool writesFail_ = false;
  std::vector<Report> written_;
  int opens_ = 0;
  std::vector<std::weak_ptr<Channel>> channels_;
  std::vector<std::weak_ptr<Channel>> held_;
};

}  // namespace ostrel
