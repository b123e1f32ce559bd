/*
 * Turns a --frame WHERE text into a FrameChoice, and a FrameChoice into a working transport; it
 * also supplies the environment defaults for --frame and --capture. ParseFrameOption only checks
 * the text; MakeTransport then builds the hidapi, single-path, socket, replay or in-process
 * virtual transport. A replay argument is parsed in both places. A virtual frame may play a finger
 * script from the environment before its transport is made. WithCapture wraps any transport with
 * the recorder that capture::ProcessCaptureRecorder returns.
 */
#include "app/frame_option.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "app/single_path_transport.h"
#include "capture/capture_transport.h"
#include "capture/replay_transport.h"
#include "transport/hidapi_transport.h"
#include "transport/socket_transport.h"
#include "virtualframe/finger_script.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_profile.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel {

namespace {

// Listed in the error texts of ParseFrameOption.
constexpr const char* kForms =
    "hid, hid:PATH, virtual, virtual:PROFILE, virtual:FILE.json, socket:PATH, replay:FILE.pcap";

// Only the text is lowered, since the suffix is already lower case: "run.JSON" matches. ".json"
// alone does not match, because a name must come before the suffix.
bool EndsWithJson(std::string_view text) {
  constexpr std::string_view kSuffix = ".json";
  if (text.size() <= kSuffix.size()) return false;
  const auto tail = text.substr(text.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// Both Fail helpers set *error only when it is given, and return the empty result of their own
// type.
std::optional<FrameChoice> Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return std::nullopt;
}

FrameTransport FailTransport(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return {};
}

// Comma-separated names of the built-in profiles, for the unknown-profile message; empty when
// there are none.
std::string KnownProfiles() {
  std::string list;
  for (const std::string& name : vf::BuiltInProfileNames()) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

// The frame is made first so that the finger script can be played on it. If the script fails, the
// frame is dropped and the result is empty. An empty OSTREL_FINGERS counts as unset.
FrameTransport VirtualFrameOn(vf::FrameProfile profile, std::string* error, bool manualClock) {
  FrameTransport out;
  vf::FrameOptions options;
  options.manualTouchClock = manualClock;
  out.frame = std::make_shared<vf::VirtualFrame>(std::move(profile), options);
  const char* fingers = std::getenv(kFingersEnvironmentVariable);
  if (fingers != nullptr && *fingers != '\0') {
    std::string detail;
    if (!vf::PlayFingerScriptFile(*out.frame, fingers, &detail)) {
      return FailTransport(error, std::string(kFingersEnvironmentVariable) + ": " + detail);
    }
  }
  out.transport = std::make_shared<vf::VirtualTransport>(out.frame);
  return out;
}

}  // namespace

std::string DefaultFrameOption() {
  const char* value = std::getenv(kFrameEnvironmentVariable);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string("hid");
}

std::string DefaultCaptureOption() {
  const char* value = std::getenv(kCaptureEnvironmentVariable);
  // A set but empty value also gives an empty string, which means no capture.
  return value != nullptr ? std::string(value) : std::string();
}

std::shared_ptr<HidTransport> WithCapture(std::shared_ptr<HidTransport> transport,
                                          const std::string& path, std::string* error) {
  // The recorder is wrapped around the transport even with an empty path, so a capture can start
  // on it later. Only a non-empty path starts one now, and a failed start returns null.
  auto recorder = capture::ProcessCaptureRecorder();
  if (!path.empty() && !recorder->Start(path, error)) return nullptr;
  return capture::MakeCaptureTransport(std::move(transport), std::move(recorder));
}

std::optional<FrameChoice> ParseFrameOption(const std::string& text, std::string* error) {
  // Splits at the first colon only: "socket:/run/a:b" has kind "socket" and argument "/run/a:b". A
  // text with no colon is all kind.
  const std::size_t colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const bool hasArgument = colon != std::string::npos;
  const std::string argument = hasArgument ? text.substr(colon + 1) : std::string();

  FrameChoice choice;
  choice.argument = argument;
  if (kind == "hid") {
    choice.kind = hasArgument ? FrameChoice::Kind::kHidPath : FrameChoice::Kind::kHid;
  } else if (kind == "virtual") {
    // A slash or a .json ending means a file: "virtual:./mine" loads a file, while "virtual:small"
    // looks up a built-in profile.
    choice.kind = hasArgument && (EndsWithJson(argument) || argument.find('/') != std::string::npos)
                      ? FrameChoice::Kind::kVirtualFile
                      : FrameChoice::Kind::kVirtual;
  } else if (kind == "socket") {
    choice.kind = FrameChoice::Kind::kSocket;
    if (!hasArgument) return Fail(error, "--frame socket needs a path: socket:PATH");
  } else if (kind == "replay") {
    choice.kind = FrameChoice::Kind::kReplay;
    if (!hasArgument) return Fail(error, "--frame replay needs a capture file: replay:FILE.pcap");
    // Parsed here only to reject a bad argument early; MakeTransport parses it again.
    if (!capture::ParseReplayArgument(argument, error)) return std::nullopt;
  } else {
    return Fail(error, "unknown frame \"" + text + "\"; use one of " + kForms);
  }
  // Checked after the kind tests, so "hid:", "virtual:" and "socket:" all fail here rather than
  // going on with an empty path or profile.
  if (hasArgument && argument.empty()) {
    return Fail(error, "--frame " + text + " has nothing after the colon; use one of " + kForms);
  }
  return choice;
}

FrameTransport MakeTransport(const FrameChoice& choice, std::string* error, bool manualTouchClock) {
  switch (choice.kind) {
    case FrameChoice::Kind::kHid:
      // The two nulls are the frame and replay members: a real device is not in process.
      return {MakeHidapiTransport(), nullptr, nullptr};
    case FrameChoice::Kind::kHidPath:
      if (choice.argument.empty()) return FailTransport(error, "hid: needs a device path");
      // The hidapi transport is filtered down to the one path, so enumerating and opening see
      // nothing else.
      return {MakeSinglePathTransport(MakeHidapiTransport(), choice.argument), nullptr, nullptr};
    case FrameChoice::Kind::kSocket:
      if (choice.argument.empty()) return FailTransport(error, "socket: needs a socket path");
      // A path no socket can have is a mistake in the argument, not a missing frame.
      if (std::string problem = SocketPathProblem(choice.argument); !problem.empty()) {
        return FailTransport(error, "--frame socket:" + problem);
      }
      return {MakeSocketTransport(choice.argument), nullptr, nullptr};
    case FrameChoice::Kind::kReplay: {
      const std::optional<capture::ReplayOptions> options =
          capture::ParseReplayArgument(choice.argument, error);
      if (!options) return {};
      FrameTransport out;
      // The same object serves as the transport and as the replay handle, which makes InProcess
      // true whenever Load returns one.
      out.replay = capture::ReplayTransport::Load(*options, error);
      out.transport = out.replay;
      return out;
    }
    case FrameChoice::Kind::kVirtual: {
      if (choice.argument.empty()) {
        // A bare "virtual" uses the default profile.
        return VirtualFrameOn(vf::DefaultProfile(), error, manualTouchClock);
      }
      vf::FrameProfile profile;
      if (!vf::BuiltInProfile(choice.argument, profile)) {
        return FailTransport(error, "unknown virtual frame profile \"" + choice.argument +
                                        "\"; known profiles: " + KnownProfiles() +
                                        ", or a FILE.json");
      }
      return VirtualFrameOn(std::move(profile), error, manualTouchClock);
    }
    case FrameChoice::Kind::kVirtualFile: {
      vf::FrameProfile profile;
      std::string detail;
      if (!vf::LoadProfileFile(choice.argument, profile, &detail)) {
        return FailTransport(error, "virtual frame profile " + detail);
      }
      return VirtualFrameOn(std::move(profile), error, manualTouchClock);
    }
  }
  // Reached only for a kind value outside the listed enumerators.
  return FailTransport(error, "unknown kind of frame");
}

}  // namespace ostrel
