// The --frame WHERE option of both programs: which frame to talk to and how to reach it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "transport/hid_transport.h"

namespace ostrel {

namespace vf {
class VirtualFrame;
}
namespace capture {
class ReplayTransport;
}

struct FrameChoice {
  enum class Kind {
    kHid,          // "hid": the frame found among all HID devices
    kHidPath,      // "hid:PATH": only that device node
    kVirtual,      // "virtual" / "virtual:PROFILE": the built-in frame with a named profile
    kVirtualFile,  // "virtual:FILE.json": the built-in frame with a profile from a file
    kSocket,       // "socket:PATH": a frame served on a Unix socket
    kReplay,       // "replay:FILE[?OPTIONS]": a capture played back as the frame
  };
  Kind kind = Kind::kHid;
  std::string argument;  // path, profile name or file; empty for "hid" and "virtual"

  friend bool operator==(const FrameChoice&, const FrameChoice&) = default;
};

// The environment variable that gives the default of --frame.
inline constexpr const char* kFrameEnvironmentVariable = "OSTREL_FRAME";
// A finger script (JSON) that a virtual frame plays from its start.
inline constexpr const char* kFingersEnvironmentVariable = "OSTREL_FINGERS";
// The environment variable that gives the default of --capture.
inline constexpr const char* kCaptureEnvironmentVariable = "OSTREL_CAPTURE";

// OSTREL_FRAME when it is set and not empty, else "hid".
std::string DefaultFrameOption();

// Parses a WHERE value; on failure returns nullopt and says why in *error.
std::optional<FrameChoice> ParseFrameOption(const std::string& text, std::string* error);

struct FrameTransport {
  std::shared_ptr<HidTransport> transport;
  // Set for the in-process virtual frame only. No other process can reach that frame, so its
  // requests need no lock shared with other processes.
  std::shared_ptr<vf::VirtualFrame> frame;
  // Set for a replayed capture, which is in-process too.
  std::shared_ptr<capture::ReplayTransport> replay;
  bool InProcess() const { return frame != nullptr || replay != nullptr; }
};

// Builds the transport for a choice; on failure the transport is null and *error says why. A
// virtual frame plays the finger script OSTREL_FINGERS names, when it is set; with
// `manualTouchClock` its touch beats run only when its owner advances them (a headless run).
FrameTransport MakeTransport(const FrameChoice& choice, std::string* error,
                             bool manualTouchClock = false);

// OSTREL_CAPTURE when it is set and not empty, else empty (no capture).
std::string DefaultCaptureOption();

// `transport` with every report either way recorded by the process's capture recorder, which
// writes only while a capture runs. With a non-empty `path` a capture into it starts now; on
// failure the result is null and *error says why.
std::shared_ptr<HidTransport> WithCapture(std::shared_ptr<HidTransport> transport,
                                          const std::string& path, std::string* error);

}  // namespace ostrel
