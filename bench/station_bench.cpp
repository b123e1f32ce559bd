// The production station on the virtual board line with a 1 ms USB exchange, run as
// `ostrel station` runs it (the engine on this thread, the steps on a worker, real time).
// Per board: own_ms is the station's own time — detection, checks, verify after boot and the
// record — with the transfer, the frame's restart (boot_ms) and the AutoTest measured apart.
// And one record written to the station's SQLite file, and eight stations writing to one
// PostgreSQL server through their outboxes (a server of the bench's own; OSTREL_BENCH_PG_SECONDS
// sets how long, default 10).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "records/outbox.h"
#include "records/postgres_store.h"
#include "records/sqlite_store.h"
#include "station/image_claim.h"
#include "station/station_engine.h"
#include "station/step_worker.h"
#include "support/image_files.h"
#include "support/link_fixture.h"
#include "support/test_paths.h"
#include "virtualframe/virtual_frame.h"
#include "virtualframe/virtual_transport.h"

namespace {

using namespace ostrel;
using namespace ostrel::station;

// Runs the steps on the worker and keeps each record in memory. WriteRecord always succeeds.
// Serial prompts, messages and change notices are ignored. The benchmark loop watches
// records.size() to know when a board is done.
class BenchHost : public StationHost {
 public:
  explicit BenchHost(StepWorker& w) : worker(w) {}
  StepWorker& worker;
  std::vector<records::BoardRecord> records;
  void RunStep(const StepRequest& r) override { worker.Run(r); }
  void CancelStep() override { worker.Cancel(); }
  void AskSerial(std::int64_t) override {}
  bool WriteRecord(const records::BoardRecord& r, std::string*) override {
    records.push_back(r);
    return true;
  }
  void Say(const std::string&) override {}
  void Changed() override {}
};

void BM_StationBoardCycle(benchmark::State& state) {
  // Argument 0 runs the board cycle without the AutoTest, and argument 1 runs it with the
  // AutoTest.
  const bool autoTest = state.range(0) != 0;
  ostrel::testing::TempDir dir;
  mkimage::ImageOptions o;
  o.release = 0x1809;
  o.version = 4402;
  const std::string image = ostrel::testing::WriteImage(dir, "fw.bin", o);
  vf::FrameProfile profile;
  vf::BuiltInProfile("board-line", profile);
  // The next board soon after each record; with the AutoTest, once it had time to run.
  profile.nextBoardAfterMs = autoTest ? 4000 : 200;
  auto frame = std::make_shared<vf::VirtualFrame>(profile);
  vf::FaultPlan plan;
  // Every reply from the frame takes 1 ms.
  plan.exchangeLatency = std::chrono::milliseconds(1);
  frame->SetFaultPlan(plan);
  CHidLink link(ostrel::testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
  CTouchDevice device(link);
  CBootLoader loader(link);
  BoardSteps steps(device, loader, image);
  StepWorker worker(steps);
  BenchHost host(worker);
  StationSettings s;
  s.station = "bench";
  const UserFile file = ReadFirmwareFile(image);
  // The expected claim comes from the image itself. A default ImageClaim is used when the file
  // yields none.
  s.expect = ClaimOfImageFile(file.bytes).claim.value_or(ImageClaim{});
  s.autoTest = autoTest;
  StationEngine engine(s, host);
  // After Start, only StepDone and Tick drive the engine, both from this thread.
  engine.Start(MomentNow());
  double own = 0, transfer = 0, boot = 0, autotest = 0, total = 0;
  std::size_t counted = 0;
  for (auto _ : state) {
    const std::size_t before = host.records.size();
    // A board counts as finished when a new record arrives. Take waits up to 1 ms for a finished
    // step, and any outcome goes to the engine. Tick runs on every pass, so the engine sees time
    // move on even when no step has finished.
    while (host.records.size() == before) {
      if (auto outcome = worker.Take(std::chrono::milliseconds(1))) {
        engine.StepDone(*outcome, MomentNow());
      }
      engine.Tick(MomentNow());
    }
    const records::BoardRecord& r = host.records.back();
    // A failed board stops the run and shows the record's cause as the error.
    if (r.result != records::BoardResult::kPass) {
      state.SkipWithError(("board failed: " + r.cause).c_str());
      break;
    }
    own += static_cast<double>(r.ownMs);
    transfer += static_cast<double>(r.transferMs);
    boot += static_cast<double>(r.bootMs);
    autotest += static_cast<double>(r.autotestMs);
    total += static_cast<double>(r.totalMs);
    ++counted;
  }
  // The averages cover only the boards that passed. When the first board fails, counted stays 0
  // and no counters are set, which avoids dividing by zero.
  if (counted > 0) {
    const double n = static_cast<double>(counted);
    state.counters["own_ms"] = own / n;
    state.counters["transfer_ms"] = transfer / n;
    state.counters["boot_ms"] = boot / n;
    state.counters["autotest_ms"] = autotest / n;
    state.counters["board_ms"] = total / n;
  }
  link.Shutdown();
}
// Five iterations give five boards per argument.
BENCHMARK(BM_StationBoardCycle)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// Builds a failing AutoTest record with a fresh uid. Its times follow from `no`: the start is a
// fixed base plus `no` minutes, and the finish is 7 s later. For example, no = 2 gives base +
// 120000 ms and base + 127000 ms.
records::BoardRecord SampleRecord(std::int64_t no) {
  records::BoardRecord r;
  r.uid = records::NewRecordUid();
  r.station = "bench";
  r.boardNo = no;
  r.startedAt = records::UtcText(1714558500000 + no * 60000);
  r.finishedAt = records::UtcText(1714558500000 + no * 60000 + 7000);
  r.result = records::BoardResult::kFail;
  r.step = "autotest";
  r.reason = "AutoTest NG";
  r.cause = "AutoTest NG X_R Board-2 lamps 5\u20139";
  r.lampRanges = {{'X', 'R', 68, 72, 2, 5, 9}};
  r.image = "fw-4402.bin";
  r.versionAfter = "4402";
  return r;
}

// One board's record, one transaction, as the station writes it (WAL, synchronous=FULL).
void BM_SqliteRecordWrite(benchmark::State& state) {
  ostrel::testing::TempDir dir;
  std::string error;
  auto store = records::SqliteStore::Open(dir.File("records.db"), &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Argument 1 also queues each record for the server, so the difference from argument 0 is the
  // cost of that queueing.
  store->QueueForServer(state.range(0) != 0);
  std::int64_t no = 0;
  for (auto _ : state) {
    // ++no gives each record a new board number.
    if (!store->Add(SampleRecord(++no), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}
BENCHMARK(BM_SqliteRecordWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Eight stations, each with its own file and outbox, writing to one server as fast as they
// can (or one record every OSTREL_BENCH_PG_PACE_MS each) for the run's time, with the server
// stopped from 40 % to 60 % of it when OSTREL_BENCH_PG_OUTAGE=1; then every record must be
// there once.
void BM_EightStationsToPostgres(benchmark::State& state) {
  // Reads an environment variable as an int. An unset variable gives the default, and a
  // non-numeric value gives 0 through atoi.
  const auto number = [](const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : otherwise;
  };
  const int seconds = number("OSTREL_BENCH_PG_SECONDS", 10);
  const auto pace = std::chrono::milliseconds(number("OSTREL_BENCH_PG_PACE_MS", 0));
  const bool outage = number("OSTREL_BENCH_PG_OUTAGE", 0) != 0;
  // The process id keeps the server directory of one run apart from the directory of another.
  const std::string pgDir = "/tmp/ostrel-pgbench-" + std::to_string(::getpid());
  const std::string script = ostrel::testing::SourcePath("/scripts/pg-test-server.sh");
  if (std::system((script + " start " + pgDir).c_str()) != 0) {
    state.SkipWithError("no PostgreSQL server could be started");
    return;
  }
  // The host is the server's directory, so libpq connects through the Unix socket there.
  const std::string url = "postgresql:///postgres?host=" + pgDir + "&user=postgres";
  ostrel::testing::TempDir dir;
  for (auto _ : state) {
    constexpr int kStations = 8;
    std::atomic<std::int64_t> written{0};
    std::vector<std::thread> stations;
    std::vector<std::unique_ptr<records::OutboxForwarder>> forwarders;
    for (int i = 0; i < kStations; ++i) {
      // The forwarders exist before any station thread starts, so Wake always has a target.
      forwarders.push_back(std::make_unique<records::OutboxForwarder>(
          dir.File("s" + std::to_string(i) + ".db"), url, std::chrono::milliseconds(100)));
    }
    // One end time shared by all eight stations.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int i = 0; i < kStations; ++i) {
      // Captures `i` by value, and captures the counter, the forwarders, the folder and the end
      // time by reference. The joins below keep all of them alive.
      stations.emplace_back([&, i] {
        std::string error;
        auto local = records::SqliteStore::Open(dir.File("s" + std::to_string(i) + ".db"), &error);
        local->QueueForServer(true);
        std::int64_t no = 0;
        while (std::chrono::steady_clock::now() < end) {
          records::BoardRecord r = SampleRecord(++no);
          r.station = "station-" + std::to_string(i);
          // A failed local write ends only that station's loop. `written` counts only the records
          // that were added.
          if (!local->Add(r, &error)) break;
          ++written;
          forwarders[i]->Wake();
          if (pace.count() > 0) std::this_thread::sleep_for(pace);
        }
      });
    }
    // 400 ms per run second is 40 % of the run, and the further 200 ms per second reaches 60 %.
    // With seconds = 10, the server halts at about 4 s and resumes at about 6 s.
    if (outage) {
      std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 400));
      if (std::system((script + " halt " + pgDir).c_str()) != 0) {
        state.SkipWithError("the server could not be halted");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 200));
      if (std::system((script + " resume " + pgDir).c_str()) != 0) {
        state.SkipWithError("the server could not be resumed");
      }
    }
    // Joined before draining, so no record arrives after the drain starts.
    for (auto& t : stations) t.join();
    const auto drainStart = std::chrono::steady_clock::now();
    bool drained = true;
    // Drain comes before && so that every forwarder drains even after one has failed. Each
    // forwarder gets up to 120 s.
    for (auto& f : forwarders) drained = f->Drain(std::chrono::seconds(120)) && drained;
    const double drainS =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
    // The forwarders are destroyed before the server is read.
    forwarders.clear();
    std::string error;
    auto server = records::PostgresStore::Open(url, &error);
    std::vector<records::BoardRecord> all;
    // The empty filter loads every record on the server.
    if (!server || !server->Load({}, all, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    // Keyed by station and board number. A record stored twice makes the set smaller than `all`.
    std::set<std::pair<std::string, std::int64_t>> unique;
    for (const auto& r : all) unique.insert({r.station, r.boardNo});
    state.counters["written"] = static_cast<double>(written.load());
    state.counters["on_server"] = static_cast<double>(all.size());
    state.counters["unique"] = static_cast<double>(unique.size());
    // The rate is taken over the nominal run time, without the drain.
    state.counters["records_per_s"] = static_cast<double>(written.load()) / seconds;
    state.counters["drain_s"] = drainS;
    // The run passes only if every forwarder drained, no record is duplicated, and the server
    // holds exactly as many records as were written.
    if (!drained || unique.size() != all.size() ||
        all.size() != static_cast<std::size_t>(written.load())) {
      state.SkipWithError("records lost or stored twice");
    }
  }
  // The server is stopped after the loop, even when an iteration failed.
  if (std::system((script + " stop " + pgDir).c_str()) != 0) {
    state.SkipWithError("the server could not be stopped");
  }
}
// One iteration, because a single run already lasts the configured seconds plus the drain.
BENCHMARK(BM_EightStationsToPostgres)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
