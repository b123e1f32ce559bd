// virtual-frame --listen: serves the virtual frame on a Unix socket until interrupted, with
// scripted fingers on its glass when --fingers names a script.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "transport/socket_transport.h"
#include "virtualframe/finger_script.h"
#include "virtualframe/frame_server.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::cli {
namespace {

// The signal handler sets this and the serving loop polls it; being atomic, the handler's write is
// seen by the loop.
std::atomic<bool> gStop{false};

void OnStopSignal(int) {
  gStop = true;
}

int VirtualFrameCommand(const std::string& path, const std::string& profileName,
                        const std::string& fingers, const std::string& where) {
  std::string error;
  // --frame is accepted only at its default or with a value starting with "virtual"; rfind(x, 0)
  // == 0 tests for that prefix.
  if (where != DefaultFrameOption() && where.rfind("virtual", 0) != 0) {
    Fail("virtual-frame serves its own frame; --frame " + where + " does not apply");
    return kExitUsage;
  }
  // A path no socket address can hold is a bad argument, as it is for --frame socket:PATH.
  if (std::string problem = SocketPathProblem(path); !problem.empty()) {
    Fail("--listen " + problem);
    return kExitUsage;
  }
  vf::FrameProfile profile;
  if (!vf::ResolveProfile(profileName, profile, &error)) {
    Fail(error);
    return kExitUsage;
  }
  auto frame = std::make_shared<vf::VirtualFrame>(std::move(profile));
  // A bad script ends the command before anything is served.
  if (!fingers.empty() && !vf::PlayFingerScriptFile(*frame, fingers, &error)) {
    Fail(error);
    return kExitUsage;
  }
  vf::VirtualFrameServer server(frame);
  if (!server.Start(path, &error)) {
    Fail(error);
    return kExitFailed;
  }
  // The handlers are installed only after Start succeeds, and the zeroed sigaction has no flags
  // and an empty mask; the loop checks the flag every 50 ms, so Stop runs about 50 ms at most
  // after SIGINT or SIGTERM.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::printf("serving virtual frame \"%s\" on %s\n", profileName.c_str(), path.c_str());
  std::fflush(stdout);
  while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server.Stop();
  return kExitOk;
}

}  // namespace

void AddServeCommand(CommandLine& line) {
  // The option values live in shared_ptrs that the run callback copies, so they outlive this
  // function; line is captured by reference so that Where is read at run time.
  auto path = std::make_shared<std::string>();
  // The profile is 4401 when --profile is not given.
  auto profile = std::make_shared<std::string>("4401");
  auto fingers = std::make_shared<std::string>();
  CLI::App* serve = line.Add(nullptr, "virtual-frame",
                             "virtual-frame --listen PATH [--profile P] [--fingers FILE.json]",
                             "serve a virtual frame on a Unix socket until interrupted");
  AddValue(serve, "--listen", *path, "PATH", "the socket to serve it on")->required();
  ValueHint profiles = Files("*.json");
  profiles.words = vf::BuiltInProfileNames();
  // Completion offers the built-in profile names as well as *.json files.
  line.Completes(AddValue(serve, "--profile", *profile, "P",
                          "a built-in profile or a FILE.json (default 4401)"),
                 std::move(profiles));
  AddValue(serve, "--fingers", *fingers, "FILE.json",
           "a finger script the frame plays from the start of serving");
  line.Runs(serve, Needs::kNothing, [&line, path, profile, fingers] {
    return VirtualFrameCommand(*path, *profile, *fingers, line.Where());
  });
}

}  // namespace ostrel::cli
