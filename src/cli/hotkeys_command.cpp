// hotkeys: the frame's hotkey zones and lock, shown, saved to a HotKey file, loaded from one
// the way the hotkey page's import does, and the hotkeys that fire, watched.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_file.h"
#include "hotkeys/hotkey_page.h"
#include "hotkeys/key_table.h"
#include "hotkeys/table_import.h"
#include "link/errors.h"
#include "link/touch_device.h"

namespace ostrel::cli {
namespace {

using nlohmann::json;

// A separate flag from firmware's: each file's anonymous namespace has its own.
std::atomic<bool> gInterrupted{false};

void OnInterrupt(int) {
  gInterrupted = true;
}

// zones and combos are parallel arrays indexed by zone number.
struct Table {
  int lock = 0;
  ZoneArray zones{};
  ComboArray combos{};
};

// The lock and all 50 zones; the first failed request ends it.
int ReadTable(CTouchDevice& device, Table& t) {
  // The lock is read first, then zones 0 to kZoneCount-1; on failure, t keeps whatever was read
  // before.
  if (const int r = ReadLock(device, t.lock); r != kOk) return r;
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (const int r = ReadZone(device, n, t.zones[i], t.combos[i]); r != kOk) return r;
  }
  return kOk;
}

int EnabledCount(const Table& t) {
  int n = 0;
  for (const HotKeyZone& z : t.zones) n += z.enable != 0 ? 1 : 0;
  return n;
}

// A key's name, or its index for a key the table does not know.
std::string KeyText(const KeyEntry& key) {
  // A key the table has no name for shows as its index, e.g. "#200".
  const std::string name = KeyName(key.index);
  return name.empty() ? "#" + std::to_string(key.index) : name;
}

std::string KeysText(const KeyCombo& combo) {
  std::string out;
  for (const KeyEntry& key : combo.keys) {
    if (key.Empty()) continue;
    // Keys are joined with " + ", skipping empty slots.
    out += (out.empty() ? "" : " + ") + KeyText(key);
  }
  return out.empty() ? "(no keys)" : out;
}

std::string CornersText(const HotKeyZone& z) {
  return "(" + std::to_string(z.TopLeftX) + "," + std::to_string(z.TopLeftY) + ")-(" +
         std::to_string(z.BottomRightX) + "," + std::to_string(z.BottomRightY) + ")";
}

// Only enabled zones are listed, each with its zone number, so gaps between numbers are disabled
// zones.
json TableJson(const Table& t, bool lockSupported) {
  json zones = json::array();
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    const HotKeyZone& z = t.zones[i];
    if (z.enable == 0) continue;
    json keys = json::array();
    for (const KeyEntry& key : t.combos[i].keys) {
      if (key.Empty()) continue;
      keys.push_back({{"index", key.index}, {"code", key.code}, {"name", KeyName(key.index)}});
    }
    zones.push_back({{"zone", n},
                     {"enable", z.enable},
                     {"topLeft", {z.TopLeftX, z.TopLeftY}},
                     {"bottomRight", {z.BottomRightX, z.BottomRightY}},
                     {"keys", keys}});
  }
  return {{"connected", true},
          {"lockSupported", lockSupported},
          {"lock", t.lock != 0},
          {"zones", zones}};
}

void PrintTable(const Table& t, bool lockSupported) {
  std::printf("Hotkeys\n");
  // The lock's state is printed only when the firmware has the lock.
  std::printf("  %-6s %s\n", "lock", !lockSupported ? "not supported" : t.lock != 0 ? "on" : "off");
  std::printf("  %-6s %d enabled\n", "zones", EnabledCount(t));
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (t.zones[i].enable == 0) continue;
    std::printf("  %s  %-27s %s\n", ZoneSectionName(n).c_str(), CornersText(t.zones[i]).c_str(),
                KeysText(t.combos[i]).c_str());
  }
}

// The frame's identity first, as the page does before every action; its lock box is shown
// only from the firmware that has the lock.
int QueryFrame(DeviceInfo& info) {
  // Reports the failure on standard error itself; callers only return.
  const int r = QueryDeviceInfo(*GetTouchDevice(), info);
  if (r != kOk) FailNoFrame(r);
  return r;
}

int ShowCommand(bool asJson) {
  DeviceInfo info;
  Table t;
  // Queried here rather than through QueryFrame, so that a failure of either request can print its
  // JSON before FailNoFrame.
  int r = QueryDeviceInfo(*GetTouchDevice(), info);
  if (r == kOk) r = ReadTable(*GetTouchDevice(), t);
  if (r != kOk) {
    if (asJson) PrintJson(json{{"connected", false}, {"error", r}});
    FailNoFrame(r);
    return kExitFailed;
  }
  const bool lockSupported = HasHotkeyLock(VersionNumber(info));
  if (asJson) {
    PrintJson(TableJson(t, lockSupported));
  } else {
    PrintTable(t, lockSupported);
  }
  return kExitOk;
}

int SaveCommand(const std::string& path) {
  DeviceInfo info;
  if (QueryFrame(info) != kOk) return kExitFailed;
  Table t;
  // A file of zeros from a frame that stopped answering would look like a good save.
  if (const int r = ReadTable(*GetTouchDevice(), t); r != kOk) {
    FailNoFrame(r);
    Fail("nothing was saved");
    return kExitFailed;
  }
  std::string error;
  // A file that cannot be written is a usage error, since the frame was read fine.
  if (!SaveHotKeyFile(path, t.lock, t.zones, t.combos, error)) {
    Fail(error);
    return kExitUsage;
  }
  std::printf("saved the lock (%s) and %d enabled zones to %s\n", t.lock != 0 ? "on" : "off",
              EnabledCount(t), Printable(path).c_str());
  return kExitOk;
}

// What the frame holds of a zone written from the file: the key bytes go out as their low
// 8 bits.
bool Holds(const Table& frame, const Table& file, std::size_t i) {
  // Zones must match whole, but keys only by their low 8 bits: a file index 0x1A3 is held when the
  // frame reads back 0xA3.
  if (frame.zones[i] != file.zones[i]) return false;
  for (std::size_t k = 0; k < kKeysPerCombo; ++k) {
    const KeyEntry& a = frame.combos[i].keys[k];
    const KeyEntry& b = file.combos[i].keys[k];
    if (a.index != (b.index & 0xFF) || a.code != (b.code & 0xFF)) return false;
  }
  return true;
}

int LoadCommand(const std::string& path) {
  Table file;
  std::string error;
  // A file that is not a HotKey file must never be written over the frame's table.
  if (!LoadHotKeyFile(path, file.lock, file.zones, file.combos, error)) {
    Fail(error);
    return kExitUsage;
  }
  DeviceInfo info;
  if (QueryFrame(info) != kOk) return kExitFailed;

  CTouchDevice& device = *GetTouchDevice();
  // On error, written.step names where the write stopped; earlier steps have already reached the
  // frame.
  const TableImport written = WriteHotKeyTable(device, file.lock, file.zones, file.combos);
  if (written.error != kOk) {
    FailNoFrame(written.error);
    Fail("the load stopped at " + written.step + "; the frame may hold part of " + path);
    return kExitFailed;
  }
  Table now;
  // The table is read back and compared zone by zone, so a frame that answered but did not store
  // the values is still caught.
  if (const int r = ReadTable(device, now); r != kOk) {
    FailNoFrame(r);
    Fail("the frame may hold part of " + path);
    return kExitFailed;
  }
  for (int n = 0; n < kZoneCount; ++n) {
    if (!Holds(now, file, static_cast<std::size_t>(n))) {
      Fail("the frame did not take " + ZoneSectionName(n) + " of " + path);
      return kExitFailed;
    }
  }
  std::printf("loaded %s: %d enabled zones, lock %s\n", Printable(path).c_str(), EnabledCount(file),
              file.lock != 0 ? "on" : "off");
  return kExitOk;
}

// Fired hotkeys, handed from the link's reader thread to the printing loop.
class FiredQueue {
 public:
  // Called on the link's reader thread, while Take runs on the printing loop.
  void Push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::deque<std::string> Take() {
    std::lock_guard lock(mutex_);
    // The whole deque is swapped out under the lock, so printing happens without holding the
    // mutex.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> lines_;
};

int WatchCommand() {
  DeviceInfo info;
  if (QueryFrame(info) != kOk) return kExitFailed;
  auto queue = std::make_shared<FiredQueue>();
  CHidLink& link = GetHidLink();
  // The handler holds the queue by shared_ptr, so the queue lives as long as the handler does; the
  // line text is built on the reader thread.
  link.SetHotkeyEventHandler([queue](int, int zone, std::uint32_t, const KeyCombo& keys) {
    queue->Push(ZoneSectionName(zone) + "  " + KeysText(keys));
  });

  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sa.sa_flags = static_cast<int>(SA_RESETHAND);  // a second Ctrl-C ends the program at once
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::fprintf(stderr, "watching the hotkeys of %s until interrupted\n",
               Printable(info.modelText).c_str());

  using Clock = std::chrono::steady_clock;
  // Once a second the frame is asked for its lock; between polls the loop drains the queue every
  // 20 ms.
  constexpr auto kPollEvery = std::chrono::seconds(1);
  auto nextPoll = Clock::now() + kPollEvery;
  bool gone = false;
  while (!gInterrupted) {
    for (const std::string& line : queue->Take()) std::printf("%s\n", Printable(line).c_str());
    std::fflush(stdout);
    if (Clock::now() >= nextPoll) {
      // A request now and then finds the frame again after it was unplugged.
      int lock = 0;
      const bool answered = ReadLock(*GetTouchDevice(), lock) == kOk;
      // A message is printed only when the answer changes: with gone false and no answer, "does
      // not answer" is printed once and gone becomes true.
      if (answered == gone) {
        std::fprintf(stderr, answered ? "the frame answers again\n"
                                      : "the frame does not answer; waiting for it\n");
        gone = !answered;
      }
      nextPoll = Clock::now() + kPollEvery;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The handler is removed first, then lines that arrived since the last pass are printed.
  link.SetHotkeyEventHandler(nullptr);
  for (const std::string& line : queue->Take()) std::printf("%s\n", Printable(line).c_str());
  return kExitOk;
}

}  // namespace

void AddHotkeysCommands(CommandLine& line) {
  // The --json flag belongs to "hotkeys" but is shared with its subcommands, which reject it
  // through noJson, so "hotkeys --json save f.ini" is a usage error.
  auto asJson = std::make_shared<bool>(false);
  CLI::App* hotkeys = line.Add(nullptr, "hotkeys", "hotkeys [--json]",
                               "the frame's hotkey lock and every enabled zone with its keys");
  hotkeys->add_flag("--json", *asJson, "print as JSON");
  line.Runs(hotkeys, Needs::kFrame, [asJson] { return ShowCommand(*asJson); });

  const auto noJson = [asJson](const char* what) {
    if (!*asJson) return false;
    Fail(std::string("--json is for showing the hotkeys, not with ") + what);
    return true;
  };

  // Each FILE lives in a shared_ptr kept by its run lambda, as the parser writes it before the
  // command runs.
  auto savePath = std::make_shared<std::string>();
  CLI::App* save = line.Add(hotkeys, "save", "hotkeys save FILE",
                            "save the frame's hotkeys to a HotKey file (INI)");
  line.Completes(
      save->add_option("FILE", *savePath, "the HotKey file to write")->type_name("")->required(),
      Files("*.ini"));
  line.Runs(save, Needs::kFrame,
            [savePath, noJson] { return noJson("save") ? kExitUsage : SaveCommand(*savePath); });

  auto loadPath = std::make_shared<std::string>();
  CLI::App* load = line.Add(hotkeys, "load", "hotkeys load FILE",
                            "write a HotKey file's zones, keys and lock to the frame");
  line.Completes(
      load->add_option("FILE", *loadPath, "the HotKey file to read")->type_name("")->required(),
      Files("*.ini"));
  line.Runs(load, Needs::kFrame,
            [loadPath, noJson] { return noJson("load") ? kExitUsage : LoadCommand(*loadPath); });

  CLI::App* watch = line.Add(hotkeys, "watch", "hotkeys watch",
                             "one line for every hotkey the frame fires, until interrupted");
  line.Runs(watch, Needs::kFrame,
            [noJson] { return noJson("watch") ? kExitUsage : WatchCommand(); });
}

}  // namespace ostrel::cli
