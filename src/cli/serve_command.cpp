// virtual-frame --listen: serves the virtual frame on a Unix socket until interrupted.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "cli/cli.h"
#include "virtualframe/frame_server.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_profile.h"

namespace ostrel::cli {
namespace {

std::atomic<bool> gStop{false};

void OnStopSignal(int) {
  gStop = true;
}

}  // namespace

int VirtualFrameCommand(Args& args, const std::string& where) {
  std::string path, profileName = "4401", error;
  if (!args.TakeValue("--listen", path, &error) ||
      !args.TakeValue("--profile", profileName, &error)) {
    Fail(error);
    return kExitUsage;
  }
  if (path.empty() || !args.words.empty()) {
    Fail("usage: ostrel virtual-frame --listen PATH [--profile P]");
    return kExitUsage;
  }
  if (where != DefaultFrameOption() && where.rfind("virtual", 0) != 0) {
    Fail("virtual-frame serves its own frame; --frame " + where + " does not apply");
    return kExitUsage;
  }
  vf::FrameProfile profile;
  if (!vf::ResolveProfile(profileName, profile, &error)) {
    Fail(error);
    return kExitUsage;
  }
  auto frame = std::make_shared<vf::VirtualFrame>(std::move(profile));
  vf::VirtualFrameServer server(frame);
  if (!server.Start(path, &error)) {
    Fail(error);
    return kExitFailed;
  }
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

}  // namespace ostrel::cli
