// Request round trips through the link: over the virtual frame (our whole path, frame
// included) and over the scripted transport (the link alone).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "link/errors.h"
#include "link/hid_link.h"
#include "support/link_fixture.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;

void RoundTrip(benchmark::State& state, std::shared_ptr<HidTransport> transport) {
  LinkOptions options = ostrel::testing::TestLinkOptions(std::move(transport));
  // With a lock file of its own, taken as the shared one is: the machine's is left alone.
  const std::string lockFile = "/tmp/ostrel-link-bench-" + std::to_string(::getpid()) + ".lock";
  if (state.range(0) == 1) options.lockFile = lockFile;
  CHidLink link(std::move(options));
  const Report request = MakeReport({0xFD, 0xA7, 0x02});
  Report reply{};
  if (link.Request(request, reply, 400) != kOk) state.SkipWithError("no frame");
  for (auto _ : state) {
    if (link.Request(request, reply, 400) != kOk) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.range(0) == 1) ::unlink(lockFile.c_str());
}

void BM_RequestVirtualFrame(benchmark::State& state) {
  RoundTrip(state, std::make_shared<vf::VirtualTransport>(std::make_shared<vf::VirtualFrame>()));
}
BENCHMARK(BM_RequestVirtualFrame)->Arg(0)->Arg(1)->UseRealTime();

void BM_RequestScripted(benchmark::State& state) {
  auto transport = std::make_shared<ScriptedTransport>();
  transport->AddDevice(ostrel::testing::FrameEntry());
  transport->SetResponder(
      [](const Report& q) { return std::vector<Report>{ostrel::testing::DoneReply(q)}; });
  RoundTrip(state, transport);
}
BENCHMARK(BM_RequestScripted)->Arg(0)->UseRealTime();

}  // namespace
