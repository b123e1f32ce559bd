/*
 * Turns capture and replay state into the one-line texts the desktop windows show, each passed
 * through Tr or TrFormat with numbered placeholders. File names are cut to their last path part
 * before they are shown. The recorder's own error wording is trimmed of its path rather than
 * translated again, and a replay's mismatch message is shown just as the replay gave it.
 */
#include "app/capture_texts.h"

#include <algorithm>
#include <ctime>

#include "platform/ui_text.h"

namespace ostrel {

namespace {

// Everything after the last '/': "dir/run.pcap" gives "run.pcap", a path with no slash is kept
// whole, and a path ending in '/' gives an empty name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The singular wording is used only for exactly one, so 0 and 2 both read "N packets".
std::string Packets(std::uint64_t n) {
  return TrFormat(n == 1 ? OSTREL_TR("ostrel", "%1 packet") : OSTREL_TR("ostrel", "%1 packets"),
                  {std::to_string(n)});
}

}  // namespace

std::string CaptureStatusText(const capture::CaptureStatus& s) {
  if (s.path.empty()) return Tr(OSTREL_TR("ostrel", "Capture: off"));
  const std::string name = BaseName(s.path);
  if (!s.error.empty()) {
    // The recorder's line names the whole path; the box has room for the name.
    const std::size_t after = s.error.find(": stopped");
    // With "DIR/run.pcap: stopped REASON" the text from ": stopped" on is kept and joined to the
    // short name, giving "run.pcap: stopped REASON". Any other error is shown whole after
    // "run.pcap: ".
    return name + (after == std::string::npos ? ": " + s.error : s.error.substr(after));
  }
  const std::string packets = Packets(s.packets);
  return s.active ? TrFormat(OSTREL_TR("ostrel", "Capturing into %1: %2"), {name, packets})
                  : TrFormat(OSTREL_TR("ostrel", "Captured %1 into %2"), {packets, name});
}

std::string CaptureProblemText(const std::string& path, const std::string& error) {
  const std::string prefix = path + ": ";
  // rfind at position 0 is a prefix test, so "PATH: " is stripped only when the error starts with
  // it. An error about some other path passes through unchanged.
  const std::string reason = error.rfind(prefix, 0) == 0 ? error.substr(prefix.size()) : error;
  return TrFormat(OSTREL_TR("ostrel", "Cannot capture: %1"), {reason});
}

std::string SuggestedCaptureName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  // Local time in a fixed-width year, month, day, hour, minute, second form, so the names sort in
  // time order. The result stays well inside the 64-byte buffer.
  std::strftime(name, sizeof name, "ostrel-%Y%m%d-%H%M%S.pcap", &local);
  return name;
}

ReplayTexts ReplayStatusTexts(const capture::ReplayProgress& p) {
  ReplayTexts t;
  t.file = TrFormat(OSTREL_TR("ostrel", "Capture: %1"), {BaseName(p.file)});
  if (p.cutOff) {
    t.file = TrFormat(OSTREL_TR("ostrel", "%1, cut off after packet %2"),
                      {t.file, std::to_string(p.totalPackets)});
  }
  t.position = TrFormat(OSTREL_TR("ostrel", "Packet %1 of %2, request %3 of %4"),
                        {std::to_string(p.packet), std::to_string(p.totalPackets),
                         std::to_string(p.requestsMatched), std::to_string(p.requests)});
  if (p.totalPackets > 0) {
    // Integer percent of the packets played, capped at 100: packet 120 of 400 gives 30. With no
    // packets the percent stays 0, which also avoids dividing by zero.
    t.percent = static_cast<int>(std::min<std::uint64_t>(100, p.packet * 100 / p.totalPackets));
  }
  switch (p.state) {
    case capture::ReplayState::kPlaying:
      t.state = Tr(p.present ? OSTREL_TR("ostrel", "Playing")
                             : OSTREL_TR("ostrel", "Playing: the frame is off the bus"));
      break;
    case capture::ReplayState::kWaiting:
      t.state = Tr(p.present ? OSTREL_TR("ostrel", "Waiting for the tool's next request")
                             : OSTREL_TR("ostrel", "Waiting: the frame is off the bus"));
      break;
    case capture::ReplayState::kFinished:
      t.state = Tr(OSTREL_TR("ostrel", "Finished: every request was made"));
      // A finished replay reads as complete, whatever the packet count gave.
      t.percent = 100;
      break;
    case capture::ReplayState::kMismatch:
      // A mismatch shows the replay's own message untranslated and marks the texts as a failure.
      t.state = p.message;
      t.failed = true;
      break;
  }
  return t;
}

}  // namespace ostrel
