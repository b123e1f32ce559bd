/*
 * Provides the command line's shared helpers: failure messages with control bytes made harmless,
 * whole-number parsing, Ctrl+C handling, and setting up and closing the process's link to a frame.
 * SetUpLink records in the file-level session that a link exists, plus any replay, and wraps the
 * transport in a capture when SetCaptureFile ran first. FinishFrameSession reads that session at
 * the end to shut the link, stop the capture and check the replay, and it can turn a success into
 * a failure. Fail passes every message through Printable. FailNoFrame builds its text from the
 * link's open problem, the lock holder or the error code.
 */
#include "cli/cli.h"

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>

#include "capture/capture_recorder.h"
#include "capture/replay_transport.h"
#include "link/errors.h"
#include "link/touch_device.h"
#include "platform/lock_holder.h"

namespace ostrel::cli {
namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none starts there (a stray or
// overlong byte, a surrogate, a code point above U+10FFFF, a cut sequence).
std::size_t Utf8SequenceAt(const std::string& text, std::size_t i) {
  // Past the end of the text this gives 0, which is outside every continuation range, so a
  // sequence cut off by the end of the string yields 0.
  const auto at = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const unsigned lead = at(0);
  std::size_t n = 0;
  // The lead narrows the second byte: E0 needs A0..BF (no overlong), ED needs 80..9F (no
  // surrogates), F0 needs 90..BF (no overlong), F4 needs 80..8F (nothing above U+10FFFF).
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are left out because they could only start overlong encodings of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  }
  return n;
}

// Filled by SetCaptureFile and SetUpLink and read by FinishFrameSession; linked stays false for
// commands that never set up a link.
struct FrameSession {
  std::string capturePath;
  bool linked = false;
  std::shared_ptr<capture::ReplayTransport> replay;
};
FrameSession gSession;

std::atomic<bool> gInterrupted{false};

// Only stores to an atomic, which is all a signal handler may do here; the polling loops read it
// through CatchInterrupt.
void OnInterrupt(int) {
  gInterrupted = true;
}

}  // namespace

const std::atomic<bool>& CatchInterrupt() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  // SA_RESETHAND restores the default action after the first signal, so a second Ctrl+C ends the
  // process outright.
  sa.sa_flags = static_cast<int>(SA_RESETHAND);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  return gInterrupted;
}

CLI::Option* AddValue(CLI::App* command, const std::string& name, std::string& into,
                      const std::string& typeName, const std::string& description) {
  // An option given with an empty value, such as "--seconds=", is refused at parse time with
  // "needs a value".
  return command->add_option(name, into, description)
      ->type_name(typeName)
      ->check(CLI::Validator(
          [](const std::string& value) { return value.empty() ? "needs a value" : ""; }, "", ""));
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "ostrel: %s\n", Printable(message).c_str());
}

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // ASCII controls and DEL become '?', so "\x1b[2J" prints as "?[2J" and cannot drive the
    // terminal.
    if (c < 0x80) {
      out += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = Utf8SequenceAt(text, i);
    // U+0080..U+009F are the C1 controls: CSI (U+009B) starts an escape sequence as ESC [ does.
    const bool c1 = n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (n == 0 || c1) {
      out += '?';
      // A bad lead byte is skipped alone, so the bytes after it are examined again as possible
      // leads.
      i += n == 0 ? 1 : n;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

bool SetUpLink(const std::string& where, FrameTransport& out, std::string* error,
               bool manualTouchClock) {
  auto choice = ParseFrameOption(where, error);
  if (!choice) return false;
  out = MakeTransport(*choice, error, manualTouchClock);
  if (!out.transport) return false;
  LinkOptions options;
  options.transport = out.transport;
  // With a capture path set, the link uses the capture-wrapping transport; a failure to open the
  // capture fails the whole setup.
  if (!gSession.capturePath.empty()) {
    options.transport = WithCapture(out.transport, gSession.capturePath, error);
    if (!options.transport) return false;
  }
  if (out.replay) {
    if (const std::string cut = out.replay->CutOff(); !cut.empty()) Fail(cut);
    out.replay->SetMismatchCallback([](const std::string& line) { Fail(line); });
  }
  // Another ostrel that waits on a silent frame must not make this one busy.
  if (out.InProcess()) options.lockFile.reset();
  ConfigureProcessLink(std::move(options));
  gSession.linked = true;
  gSession.replay = out.replay;
  if (const std::string& problem = GetHidLink().LockProblem(); !problem.empty()) {
    Fail("warning: " + problem);
  }
  return true;
}

void SetCaptureFile(const std::string& path) {
  gSession.capturePath = path;
}

// A session with no link returns the status as it is, but warns when --capture was given to a
// command that succeeded without a frame.
int FinishFrameSession(int status, bool captureGiven) {
  if (!gSession.linked) {
    if (captureGiven && status == kExitOk) {
      Fail("--capture: this command does not talk to a frame; nothing was captured");
    }
    return status;
  }
  const bool capturing = !gSession.capturePath.empty();
  if (!capturing && !gSession.replay) return status;
  // The link lets go of the frame first, so that the close is in the capture.
  GetHidLink().Shutdown();
  bool whole = true;
  if (capturing) {
    const capture::CaptureStatus captured = capture::ProcessCaptureRecorder()->Stop();
    if (!captured.error.empty()) {
      Fail("capture " + captured.error);
      whole = false;
    }
  }
  if (gSession.replay) {
    if (gSession.replay->Progress().state == capture::ReplayState::kMismatch) whole = false;
    if (const std::string rest = gSession.replay->Unfinished(); !rest.empty()) {
      Fail(rest);
      whole = false;
    }
  }
  // Only a success is downgraded; an earlier failure keeps its own exit code.
  return status == kExitOk && !whole ? kExitFailed : status;
}

bool ParseWholeNumber(const std::string& text, int min, int max, int& out) {
  // At most nine digits keeps the value below 10^9, so the accumulation below never overflows int.
  if (text.empty() || text.size() > 9) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return false;
  out = value;
  return true;
}

std::string FrameProblem(int code) {
  CHidLink& link = GetHidLink();
  if (std::string problem = link.LastOpenProblem(); !problem.empty()) return problem;
  if (code == ERR_NO_DEVICE) return link.Transport().Problem();
  if (code == ERR_BUSY) {
    const std::string path = link.LockPath();
    const auto holder = path.empty() ? std::nullopt : FlockHolder(path);
    // The process's own lock is not reported as a holder.
    if (holder && holder->pid != ::getpid()) {
      return "process " + std::to_string(holder->pid) +
             (holder->program.empty() ? "" : " (" + holder->program + ")") +
             " holds the frame's request lock " + path;
    }
  }
  if (code == ERR_OTHER_PROGRAM) {
    return "a reply came that this program did not ask for; stop the program that talks to the "
           "frame without its request lock, and try again";
  }
  return {};
}

void FailNoFrame(int code) {
  // A frame that is there but may not be opened is said as such ("permission denied ...").
  if (std::string open = GetHidLink().LastOpenProblem(); !open.empty()) {
    Fail(open);
    return;
  }
  const std::string problem = FrameProblem(code);
  // The frame answered these: it is the answer, not the frame, that is missing.
  const char* lead = code == ERR_OTHER_PROGRAM ? "the frame's replies cannot be trusted: "
                     : code == ERR_REFUSED     ? "the frame refused a request: "
                                               : "no frame answered: ";
  Fail(lead + Describe(code) + (problem.empty() ? "" : ": " + problem));
}

std::string Describe(int code) {
  return std::string(ErrorName(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace ostrel::cli
