#include "app/capture_texts.h"

#include <algorithm>
#include <ctime>

namespace ostrel {

namespace {

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string CaptureStatusText(const capture::CaptureStatus& s) {
  if (s.path.empty()) return "Capture: off";
  const std::string name = BaseName(s.path);
  if (!s.error.empty()) {
    // The recorder's line names the whole path; the box has room for the name.
    const std::size_t after = s.error.find(": stopped");
    return name + (after == std::string::npos ? ": " + s.error : s.error.substr(after));
  }
  const std::string packets = Count(s.packets, "packet", "packets");
  return s.active ? "Capturing into " + name + ": " + packets
                  : "Captured " + packets + " into " + name;
}

std::string CaptureProblemText(const std::string& path, const std::string& error) {
  const std::string prefix = path + ": ";
  const std::string reason = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
  return "Cannot capture: " + reason;
}

std::string SuggestedCaptureName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "ostrel-%Y%m%d-%H%M%S.pcap", &local);
  return name;
}

ReplayTexts ReplayStatusTexts(const capture::ReplayProgress& p) {
  ReplayTexts t;
  t.file = "Capture: " + BaseName(p.file);
  if (p.cutOff) t.file += ", cut off after packet " + std::to_string(p.totalPackets);
  t.position = "Packet " + std::to_string(p.packet) + " of " + std::to_string(p.totalPackets) +
               ", request " + std::to_string(p.requestsMatched) + " of " +
               std::to_string(p.requests);
  if (p.totalPackets > 0) {
    t.percent = static_cast<int>(std::min<std::uint64_t>(100, p.packet * 100 / p.totalPackets));
  }
  switch (p.state) {
    case capture::ReplayState::kPlaying:
      t.state = p.present ? "Playing" : "Playing: the frame is off the bus";
      break;
    case capture::ReplayState::kWaiting:
      t.state =
          p.present ? "Waiting for the tool's next request" : "Waiting: the frame is off the bus";
      break;
    case capture::ReplayState::kFinished:
      t.state = "Finished: every request was made";
      t.percent = 100;
      break;
    case capture::ReplayState::kMismatch:
      t.state = p.message;
      t.failed = true;
      break;
  }
  return t;
}

}  // namespace ostrel
