// The replay transport: a capture played back as the frame. The frame appears with its captured
// identity; each report the tool writes is matched against the next one the capture shows the
// tool writing, and what the frame sent after that one follows at its captured pace, as do its
// unsolicited reports, its unplugs and its arrivals. A write that does not match is reported
// once, with the packet, the byte and both values, and the frame then stops answering.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/frame_traffic.h"
#include "capture/replay_rules.h"
#include "transport/hid_transport.h"

namespace ostrel::capture {

enum class ReplayState {
  kPlaying,   // sending what the capture shows the frame sending
  kWaiting,   // for the tool's next request or open
  kFinished,  // every request made, everything sent
  kMismatch,  // the tool wrote something else: the frame answers no more
};

struct ReplayProgress {
  std::string file;
  std::uint64_t packet = 0;  // the last packet played or matched
  std::uint64_t totalPackets = 0;
  std::size_t requestsMatched = 0;
  std::size_t requests = 0;
  bool cutOff = false;  // the file ends inside the packet after totalPackets
  bool present = false;
  ReplayState state = ReplayState::kPlaying;
  std::string message;  // the mismatch
};

class ReplayPlayer;

class ReplayTransport : public HidTransport {
 public:
  // Reads and checks the whole capture; null with *error (one line) when it cannot be played.
  static std::shared_ptr<ReplayTransport> Load(const ReplayOptions& options, std::string* error);
  // From traffic already taken out of a capture named `name`.
  ReplayTransport(FrameTraffic traffic, ReplayOptions options, std::string name);
  ~ReplayTransport() override;

  std::vector<HidDeviceEntry> Enumerate() override;
  OpenResult Open(const std::string& path) override;
  std::string Describe() const override;
  std::string Problem() const override;

  ReplayProgress Progress() const;
  // "FILE: cut off in packet N; the N-1 before it are read" for a capture that ends inside a
  // packet (a tool killed while it wrote), to be said before the replay starts; else empty.
  std::string CutOff() const;
  // For the end of a run: "replay FILE: the tool made 3 of the capture's 5 requests; ...", or
  // empty when it made every one (or a mismatch was reported already).
  std::string Unfinished() const;

  // Called on the thread that wrote, once, with the mismatch's one line.
  void SetMismatchCallback(std::function<void(const std::string&)> callback);
  // Called as the replayed frame arrives (true) or leaves (false), on the replay's own thread or
  // the caller's; it must not call back into the transport.
  void SetBusCallback(std::function<void(bool arrived, const std::string& path)> callback);

 private:
  std::shared_ptr<ReplayPlayer> player_;
};

}  // namespace ostrel::capture
