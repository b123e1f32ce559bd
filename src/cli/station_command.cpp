// station: one board after another on a production line, each updated, verified after boot,
// tested and recorded, with one line per board.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/cli.h"
#include "config/firm_config_file.h"
#include "config/firm_config_page.h"
#include "config/firmware_update.h"
#include "link/boot_loader.h"
#include "link/errors.h"
#include "link/firmware_image.h"
#include "link/touch_device.h"
#include "platform/hotplug_monitor.h"
#include "station/image_claim.h"
#include "station/station_engine.h"
#include "station/station_records.h"
#include "station/step_worker.h"
#include "virtualframe/virtual_frame.h"

namespace ostrel::cli {
namespace {

using namespace ostrel::station;

// Counts the SIGINT and SIGTERM signals received. The station loop passes each new one to the
// engine as an interrupt.
std::atomic<int> gInterrupts{0};

// fetch_add returns the count before this signal, so the third signal sees 2. It then restores the
// default SIGINT action and raises SIGINT even when the signal was SIGTERM; the first two signals
// are only counted.
void OnInterrupt(int) {
  // The third gives up on the station at once.
  if (gInterrupts.fetch_add(1) >= 2) {
    ::signal(SIGINT, SIG_DFL);
    ::raise(SIGINT);
  }
}

// The option text as the parser fills it in. The numbers are parsed in StationCommand; serial
// defaults to none and boards to 0.
struct StationOptions {
  std::string image;
  std::string config;
  bool resetCalibration = false;
  bool autoTest = false;
  std::string autoTestTimeout = "30";
  std::string serial = "none";
  std::string records;
  std::string report;
  std::string boards = "0";
  std::string station;
  bool force = false;
  std::string expectVersion;
  std::string expectChecksum;
  std::string bootTimeout = "5";
};

// The labels a barcode scanner types, one a line, read as they come.
class LabelReader {
 public:
  // Starts a thread that reads standard input line by line until end of input, trims trailing
  // carriage returns and spaces ("A123 \r" becomes "A123"), skips empty lines and queues the rest.
  void Start() {
    thread_ = std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        std::lock_guard lock(mutex_);
        labels_.push_back(line);
      }
      std::lock_guard lock(mutex_);
      ended_ = true;
    });
    thread_.detach();  // a blocked read of the terminal must not hold the end of the program
  }
  // Returns the oldest queued label without waiting, or nullopt when none is queued.
  std::optional<std::string> Take() {
    std::lock_guard lock(mutex_);
    if (labels_.empty()) return std::nullopt;
    std::string l = labels_.front();
    labels_.pop_front();
    return l;
  }
  // True only once input has ended and every queued label has been taken, so a label typed just
  // before the end is still handed out.
  bool Ended() {
    std::lock_guard lock(mutex_);
    return ended_ && labels_.empty();
  }

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::deque<std::string> labels_;
  // Set by the reader thread under mutex_ when standard input ends.
  bool ended_ = false;
};

// Connects the engine to the step worker, the records and standard output. AskSerial only raises
// wantsLabel, which the station loop then serves from the LabelReader.
class CliStationHost : public StationHost {
 public:
  CliStationHost(StepWorker& worker, StationRecords& records)
      : worker_(worker), records_(records) {}

  void RunStep(const StepRequest& r) override { worker_.Run(r); }
  void CancelStep() override { worker_.Cancel(); }
  void AskSerial(std::int64_t) override { wantsLabel = true; }
  bool WriteRecord(const records::BoardRecord& r, std::string* error) override {
    return records_.Write(r, error);
  }
  void Say(const std::string& line) override {
    // Flushed after each line, so the one-line-per-board output appears at once even when stdout
    // is a pipe.
    std::printf("%s\n", Printable(line).c_str());
    std::fflush(stdout);
  }
  void Changed() override {}

  // Set by AskSerial and cleared by the station loop once a label is handed to the engine.
  bool wantsLabel = false;

 private:
  StepWorker& worker_;
  StationRecords& records_;
};

// Hears the bus change: udev for real frames, the frame itself for a virtual one.
class BusWatch : public vf::FrameListener {
 public:
  // Set from the listener or the udev callback. The station loop swaps it back to false, so
  // several changes between two polls become one BusChanged call.
  std::atomic<bool> changed{false};
  void OnReport(const Report&) override {}
  void OnBusChange(bool, const HidDeviceEntry&) override { changed = true; }
};

std::string HostName() {
  char name[256] = {};
  // Falls back to "station" when gethostname fails or gives an empty name. The buffer starts
  // zeroed and one byte is held back, so the name always ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
  return name;
}

// The image is checked whole before any board is touched: it must fit one of the boot loaders
// this tool knows, and it says (or the options say) what the board must report afterwards.
bool CheckImage(const StationOptions& o, ImageClaim& claim) {
  const UserFile file = ReadFirmwareFile(o.image);
  if (!file) {
    Fail(file.message);
    return false;
  }
  // A non-fitting image is refused. When the image carries a claim it is copied in, and the
  // options below override its version and checksum.
  const ImageFileClaim found = ClaimOfImageFile(file.bytes);
  if (!found.fits) {
    Fail(o.image + ": no known boot loader takes this image (ostrel firmware check says why)");
    return false;
  }
  if (found.claim) claim = *found.claim;
  if (!o.expectVersion.empty()) {
    const auto v = ParseVersionText(o.expectVersion);
    if (!v) {
      Fail("--expect-version wants the four digits the frame reports, such as 4402, not " +
           o.expectVersion);
      return false;
    }
    claim.version = *v;
  }
  if (!o.expectChecksum.empty()) {
    const auto c = ParseChecksumText(o.expectChecksum);
    if (!c) {
      Fail("--expect-checksum wants up to four hexadecimal digits, not " + o.expectChecksum);
      return false;
    }
    claim.checksum = *c;
  }
  return true;
}

int StationCommand(const StationOptions& o, CommandLine& line) {
  StationSettings s;
  int boards = 0, autoTestSeconds = 30, bootSeconds = 5;
  // 0 to 100000000 boards are accepted, where 0 means running until interrupted.
  if (!ParseWholeNumber(o.boards, 0, 100000000, boards)) {
    Fail("--boards wants a whole number (0: until interrupted), not " + o.boards);
    return kExitUsage;
  }
  if (!ParseWholeNumber(o.autoTestTimeout, 1, 3600, autoTestSeconds)) {
    Fail("--autotest-timeout wants a whole number of seconds from 1, not " + o.autoTestTimeout);
    return kExitUsage;
  }
  if (!ParseWholeNumber(o.bootTimeout, 1, 600, bootSeconds)) {
    Fail("--boot-timeout wants a whole number of seconds from 1, not " + o.bootTimeout);
    return kExitUsage;
  }
  if (o.serial != "ask" && o.serial != "none") {
    Fail("--serial wants ask or none, not " + o.serial);
    return kExitUsage;
  }
  // The configuration is read and checked whole (by its reader) before any board is touched.
  std::optional<FirmConfig> config;
  if (!o.config.empty()) {
    FirmConfig cfg;
    std::string why;
    if (!LoadFirmCfgFile(o.config, cfg, why)) {
      Fail(why);
      return kExitUsage;
    }
    config = cfg;
  }
  // CheckImage writes what each board must report after the update into s.expect.
  if (!CheckImage(o, s.expect)) return kExitUsage;
  std::string error;
  auto records = StationRecords::Open(o.records, o.report, &error);
  if (!records) {
    Fail(error);
    return kExitUsage;
  }
  s.station = o.station.empty() ? HostName() : o.station;
  // When the path has no slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole text
  // is kept. "fw/a.bin" gives "a.bin".
  s.imageName = o.image.substr(o.image.find_last_of('/') + 1);
  s.force = o.force;
  s.resetCalibration = o.resetCalibration;
  s.autoTest = o.autoTest;
  s.autoTestSeconds = autoTestSeconds;
  s.askSerial = o.serial == "ask";
  s.boards = boards;
  s.bootTimeout = std::chrono::seconds(bootSeconds);
  // Board numbers carry on from the numbers already recorded for this station name.
  s.firstBoardNo = records->NextBoardNumber(s.station);

  BoardSteps steps(*GetTouchDevice(), GetBootLoader(), o.image);
  if (config) steps.SetConfig(*config);
  s.writeConfig = config.has_value();
  StepWorker worker(steps);
  CliStationHost host(worker, *records);
  StationEngine engine(s, host);

  BusWatch watch;
  std::unique_ptr<HotplugMonitor> udev;
  // A virtual frame reports bus changes through the listener. Real frames get a udev monitor,
  // which also nudges the worker.
  if (line.Frame().frame) {
    line.Frame().frame->AddListener(&watch);
  } else {
    udev = std::make_unique<HotplugMonitor>([&](int, const std::string&) {
      watch.changed = true;
      worker.Nudge();
    });
    udev->Start();
  }
  LabelReader labels;
  // The reader thread runs only when labels are asked for.
  if (s.askSerial) labels.Start();

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  std::printf("station %s: image %s (version %s, checksum %s), records %s\n",
              Printable(s.station).c_str(), Printable(s.imageName).c_str(),
              s.expect.version.empty() ? "not known" : s.expect.version.c_str(),
              s.expect.checksum.empty() ? "not compared" : s.expect.checksum.c_str(),
              Printable(records->Describe()).c_str());
  // Each turn waits up to 5 ms for a step outcome, then passes on interrupts, bus changes and a
  // wanted label, and ticks the engine with the current moment, until the engine stops.
  engine.Start(MomentNow());
  int interruptsSeen = 0;
  while (!engine.Stopped()) {
    if (auto outcome = worker.Take(std::chrono::milliseconds(5)))
      engine.StepDone(*outcome, MomentNow());
    // Catches up on every signal since the last turn: two signals between polls give two Interrupt
    // calls.
    for (; interruptsSeen < gInterrupts.load(); ++interruptsSeen) engine.Interrupt(MomentNow());
    if (watch.changed.exchange(false)) engine.BusChanged(MomentNow());
    if (host.wantsLabel) {
      if (auto label = labels.Take()) {
        host.wantsLabel = false;
        engine.SerialEntered(*label, MomentNow());
      } else if (labels.Ended()) {
        host.Say("no more labels on standard input");
        engine.Interrupt(MomentNow());
      }
    }
    engine.Tick(MomentNow());
  }
  // A step may still run after an abandon or a failed record; the worker waits for it.
  if (line.Frame().frame) line.Frame().frame->RemoveListener(&watch);

  const StationCounts& c = engine.Counts();
  std::printf("%lld boards: %lld passed, %lld failed, %lld abandoned\n",
              static_cast<long long>(c.boards), static_cast<long long>(c.passed),
              static_cast<long long>(c.failed), static_cast<long long>(c.abandoned));
  // Records are drained only when a forwarder exists, for up to 5 s. Any records still unsent are
  // counted, along with the forwarder's last error.
  if (records->Forwarder() && !records->Drain(std::chrono::seconds(5))) {
    const std::string why = records->Forwarder()->Last().error;
    std::printf("%lld records wait in %s for the server%s\n",
                static_cast<long long>(records->Owed()),
                Printable(records::DefaultRecordsPath()).c_str(),
                why.empty() ? "" : (": " + Printable(why)).c_str());
  }
  std::fflush(stdout);
  // A non-empty stop reason fails the run even when every board passed.
  if (!engine.StopReason().empty()) return kExitFailed;
  return c.failed + c.abandoned > 0 ? kExitFailed : kExitOk;
}

}  // namespace

void AddStationCommand(CommandLine& line) {
  auto o = std::make_shared<StationOptions>();
  CLI::App* cmd =
      line.Add(nullptr, "station",
               "station --image FILE.bin [--config FirmCfg.ini] [--autotest] [--reset-calibration] "
               "[--serial ask|none] "
               "[--records DB] [--report FILE.jsonl] [--boards N] [--station NAME] [--force]",
               "a production station: update, verify, test and record one board after another");
  AddValue(cmd, "--image", o->image, "FILE.bin", "the firmware image for every board")->required();
  AddValue(cmd, "--config", o->config, "FirmCfg.ini",
           "write this firmware configuration to each board and read it back");
  cmd->add_flag("--reset-calibration", o->resetCalibration,
                "reset each board's calibration after the update");
  cmd->add_flag("--autotest", o->autoTest, "run the AutoTest verdict on each board");
  AddValue(cmd, "--autotest-timeout", o->autoTestTimeout, "S",
           "seconds for the AutoTest verdict (default 30)");
  AddValue(cmd, "--serial", o->serial, "ask|none",
           "ask: read each board's label from standard input (a barcode scanner), one a line");
  AddValue(cmd, "--records", o->records, "DB",
           "the records file (default $XDG_DATA_HOME/ostrel/records.db), or postgresql://... "
           "for a line's server, kept in the default file until the server has them");
  AddValue(cmd, "--report", o->report, "FILE.jsonl", "also append each record as one JSON line");
  AddValue(cmd, "--boards", o->boards, "N", "stop after N boards (default 0: until interrupted)");
  AddValue(cmd, "--station", o->station, "NAME", "the station's name (default the host name)");
  cmd->add_flag("--force", o->force, "update boards that already run the image's version");
  AddValue(cmd, "--expect-version", o->expectVersion, "NNNN",
           "the version the board reports after the update (default: what the image says)");
  AddValue(cmd, "--expect-checksum", o->expectChecksum, "HHHH",
           "the checksum the board reports after the update (default: what the image says)");
  AddValue(cmd, "--boot-timeout", o->bootTimeout, "S",
           "seconds for a board to come back after its update (default 5)");
  // A raw pointer to line is captured; the lambda uses it only when the command runs.
  CommandLine* l = &line;
  line.Runs(cmd, Needs::kFrame, [o, l] { return StationCommand(*o, *l); });
}

}  // namespace ostrel::cli
