/*
 * Runs the hotkey page's logic apart from its window, which it reaches only through
 * HotkeyPageHost. RefreshFromFrame reads the device info, the leading enabled zones and the lock
 * into the state and pushes them to the controls. The actions check the controls through
 * ReadControls before they recompute the zone heights. Save, load and the combo edit read every
 * zone first, so a frame that stops answering changes nothing. The hotkey that fired last is kept
 * in a shared, mutex-guarded Fired record: the link's reader thread writes it, and Preview reads
 * it to place the highlight and its key text.
 */
#include "hotkeys/hotkey_page.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_file.h"
#include "hotkeys/key_table.h"
#include "hotkeys/table_import.h"
#include "link/errors.h"
#include "platform/ui_text.h"

namespace ostrel {

namespace {

// The preview: two columns of zones 5 pixels apart filling 544 pixels.
constexpr unsigned kPreviewSpan = 549;
constexpr int kZoneGap = 5;
constexpr int kPreviewTop = 20;
constexpr int kLeftColumnX = 290;
constexpr int kRightColumnX = 924;
constexpr int kColumnWidth = 40;

constexpr int kDefaultCount = 17;
// A frame with more zones than this in both columns reports them as one run.
constexpr int kSplitAbove = 20;
constexpr std::size_t kMaxFileNameChars = 259;

constexpr int kLockVersion = 4204;
constexpr int kEarlyLockVersion = 4114;

// Trims spaces and tabs, then needs base-10 strtol to consume every remaining character: " 12 "
// gives 12, while "12a" or a blank field gives none, and -2147483648 is refused along with
// anything wider.
std::optional<int> ParseInt(const std::string& text) {
  std::size_t from = 0;
  std::size_t to = text.size();
  while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
  while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
  if (from == to) return std::nullopt;
  const std::string t = text.substr(from, to - from);
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0' || v < -2147483647L || v > 2147483647L) {
    return std::nullopt;
  }
  return static_cast<int>(v);
}

// Splits the span, less one gap per zone, evenly: 17 zones give (549 - 85) / 17 = 27. The
// arithmetic is unsigned, so callers pass only a positive count.
unsigned ZoneHeight(int count) {
  const auto n = static_cast<unsigned>(count);
  return (kPreviewSpan - kZoneGap * n) / n;
}

// UTF-8 text cut to at most `chars` code points.
std::string CutToChars(const std::string& text, std::size_t chars) {
  // Counts lead bytes and skips the 10xxxxxx continuation bytes, then cuts before the lead byte
  // that would be number chars + 1, so no code point is split: with chars 2, "aéb" keeps "aé".
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {
      if (count == chars) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace

// The fired zone, shared with the hotkey handler so that a report still being delivered after
// the page is gone finds no host.
struct HotkeyPage::Fired {
  std::mutex mutex;
  int zone = kNoZone;
  KeyCombo combo;
  HotkeyPageHost* host = nullptr;

  // Repaints while still holding the mutex, so the destructor cannot clear host between the null
  // check and the call.
  void Take(int z, const KeyCombo& keys) {
    std::lock_guard lock(mutex);
    zone = z;
    combo = keys;
    if (host != nullptr) host->RepaintPreview();
  }
};

std::string RangeMessage(int low, int high) {
  return TrFormat(OSTREL_TR("ostrel", "请输入一个 %1 至 %2 之间的整数。"),
                  {std::to_string(low), std::to_string(high)});
}

std::string ProposedHotKeyFileName(const std::string& modelText) {
  std::string name = "HotKey_" + modelText;
  // The frame's text must not lead the dialog into another folder.
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return CutToChars(name, kMaxFileNameChars);
}

bool HasHotkeyLock(int versionNumber) {
  return versionNumber >= kLockVersion || versionNumber == kEarlyLockVersion;
}

HotkeyPage::HotkeyPage(CTouchDevice& device, HotkeyPageHost& host)
    : device_(device), host_(host), fired_(std::make_shared<Fired>()) {
  fired_->host = &host_;
}

HotkeyPage::~HotkeyPage() {
  {
    // Clears the host under the mutex first; a report delivered after this point still reaches the
    // Fired the handler owns, but repaints nothing.
    std::lock_guard lock(fired_->mutex);
    fired_->host = nullptr;
  }
  if (handlerInstalled_) device_.Link().SetHotkeyEventHandler(nullptr);
}

void HotkeyPage::Initialise() {
  // The lambda holds its own copy of the shared pointer, so Fired lives on for as long as the link
  // keeps the handler.
  device_.Link().SetHotkeyEventHandler(
      [fired = fired_](int, int zone, std::uint32_t, const KeyCombo& keys) {
        fired->Take(zone, keys);
      });
  handlerInstalled_ = true;
  RefreshFromFrame();
}

void HotkeyPage::RefreshFromFrame() {
  QueryDeviceInfo(device_, info_);  // a page without a frame still shows its defaults
  s_.lockBoxShown = HasHotkeyLock(VersionNumber(info_));

  int enabled = 0;
  bool stopped = false;
  // Reads the zones in order only up to the first disabled zone or failed read, since ReadZone
  // then yields enable 0. Every combo from there on is cleared without asking the frame, so
  // enabled counts only the leading run.
  for (int n = 0; n < kZoneCount; ++n) {
    KeyCombo& combo = combos_[static_cast<std::size_t>(n)];
    if (stopped) {
      combo = KeyCombo{};
      continue;
    }
    HotKeyZone zone;
    ReadZone(device_, n, zone, combo);
    if (zone.enable == 0) {
      combo = KeyCombo{};
      stopped = true;
    } else {
      ++enabled;
    }
  }

  int c = enabled;
  // A long even run is split across the two columns: 40 enabled zones give 20 in each, while 17 or
  // 21 puts that same count in each column.
  if (c > kSplitAbove && c % 2 == 0) c /= 2;
  s_.left = s_.right = c;
  // With no enabled zone, each column falls back to 17 zones and the gap to 0.
  if (c == 0) {
    s_.left = s_.right = kDefaultCount;
    s_.gapMm = 0;
  }
  ReadLock(device_, s_.lock);

  host_.PushControls();
  ComputeHeights();
  host_.RepaintPreview();
}

bool HotkeyPage::ReadControls(const HotkeyPageControls& controls) {
  struct Field {
    int control;
    const std::string& text;
    int high;
  };
  const Field fields[] = {{kLeftCountControl, controls.left, kMaxZoneCount},
                          {kRightCountControl, controls.right, kMaxZoneCount},
                          {kGapControl, controls.gapMm, kMaxGapMm}};
  // Every field is checked before any value is stored, so a bad gap leaves the counts untouched as
  // well; only the first bad field gets a message.
  int values[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::optional<int> v = ParseInt(fields[i].text);
    if (!v || *v < 0 || *v > fields[i].high) {
      host_.ShowFieldMessage(fields[i].control, RangeMessage(0, fields[i].high));
      return false;
    }
    values[i] = *v;
  }
  s_.left = values[0];
  s_.right = values[1];
  s_.gapMm = values[2];
  s_.lock = controls.lock ? 1 : 0;
  return true;
}

void HotkeyPage::ComputeHeights() {
  // A zero count keeps the old height and avoids the division by zero in ZoneHeight.
  if (s_.left > 0) s_.leftZoneHeight = ZoneHeight(s_.left);
  if (s_.right > 0) s_.rightZoneHeight = ZoneHeight(s_.right);
}

void HotkeyPage::OnApply(const HotkeyPageControls& controls) {
  if (!ReadControls(controls)) return;
  ComputeHeights();
  host_.RepaintPreview();
}

void HotkeyPage::OnLocate(const HotkeyPageControls& controls) {
  if (!ReadControls(controls)) return;
  ComputeHeights();
  host_.RepaintPreview();
  if (s_.left + s_.right > kZoneCount) {
    host_.ShowFieldMessage(
        kLeftCountControl,
        TrFormat(OSTREL_TR("ostrel",
                           "left hotkey NO. and right hotkey NO. add up to %1, but the "
                           "frame holds at most 50 hotkeys."),
                 {std::to_string(s_.left + s_.right)}));
    return;
  }
  // The host takes the right count before the left.
  host_.StartCalibration(s_.lock, s_.right, s_.left, s_.gapMm);
}

bool HotkeyPage::ReadAllZones(ZoneArray* zones, const char* nothingDone) {
  for (int n = 0; n < kZoneCount; ++n) {
    HotKeyZone zone;
    // Stops at the first failed read; by then combos_ already holds the new combos of the zones
    // read before it.
    const int r = ReadZone(device_, n, zone, combos_[static_cast<std::size_t>(n)]);
    if (r != kOk) {
      host_.ShowMessage(
          TrFormat(OSTREL_TR("ostrel", "Reading hotkey %1 from the frame failed (%2); %3"),
                   {std::to_string(n), ErrorName(r), Tr(nothingDone)}));
      return false;
    }
    if (zones != nullptr) (*zones)[static_cast<std::size_t>(n)] = zone;
  }
  return true;
}

void HotkeyPage::OnSave() {
  if (QueryDeviceInfo(device_, info_) != kOk) return;
  const std::optional<std::string> path =
      host_.AskSavePath(ProposedHotKeyFileName(info_.modelText));
  if (!path) return;
  ZoneArray zones{};
  // A file of zeros from a frame that stopped answering would look like a good save.
  if (!ReadAllZones(&zones, OSTREL_TR("ostrel", "nothing was saved."))) return;
  std::string error;
  if (!SaveHotKeyFile(*path, s_.lock, zones, combos_, error)) host_.ShowMessage(error);
}

void HotkeyPage::OnLoad() {
  if (QueryDeviceInfo(device_, info_) != kOk) return;
  const std::optional<std::string> path = host_.AskOpenPath();
  if (!path) return;
  ZoneArray zones{};
  std::string error;
  // A file that is not a HotKey file must never be written over the frame's table.
  if (!LoadHotKeyFile(*path, s_.lock, zones, combos_, error)) {
    host_.ShowMessage(error);
    return;
  }
  // A frame that stops answering is not waited for again at each of the other zones.
  const TableImport written = WriteHotKeyTable(device_, s_.lock, zones, combos_);
  // A partial write still refreshes below, so the page shows what the frame now holds.
  if (written.error != kOk) {
    host_.ShowMessage(TrFormat(OSTREL_TR("ostrel",
                                         "Loading the file stopped at %1 (%2); the frame "
                                         "may hold part of it."),
                               {written.step, ErrorName(written.error)}));
  }
  RefreshFromFrame();
  host_.PushControls();
}

void HotkeyPage::OnEditCombos() {
  // Empty keys read from a frame that stopped answering would be written back over its own.
  if (!ReadAllZones(nullptr, OSTREL_TR("ostrel", "no key was changed."))) return;
  const std::optional<ComboArray> edited = host_.EditCombos(s_.left, s_.right, combos_);
  if (!edited) return;
  combos_ = *edited;
  // Sends the keys of every zone, whatever the counts, and then stores the table once after the
  // whole batch.
  for (int n = 0; n < kZoneCount; ++n) WriteKeys(device_, n, combos_[static_cast<std::size_t>(n)]);
  StoreZoneTable(device_, kStoreAfterWrites);
}

void HotkeyPage::OnHotkeyFired(int zone, const KeyCombo& keys) {
  fired_->Take(zone, keys);
}

void HotkeyPage::ForgetFiredHotkey() {
  fired_->Take(kNoZone, KeyCombo{});
}

int HotkeyPage::SelectedZone() const {
  std::lock_guard lock(fired_->mutex);
  return fired_->zone;
}

KeyCombo HotkeyPage::FiredCombo() const {
  std::lock_guard lock(fired_->mutex);
  return fired_->combo;
}

HotkeyPreview HotkeyPage::Preview() const {
  HotkeyPreview p;
  const int hl = static_cast<int>(s_.leftZoneHeight);
  const int hr = static_cast<int>(s_.rightZoneHeight);
  // Row i of a column with height h starts at 20 + i × (h + 5): with h 27, row 2 spans y 84 to 111
  // and x 290 to 330 in the left column.
  const auto row = [](int x, int i, int h) {
    const int top = kPreviewTop + i * (h + kZoneGap);
    return PixelRect{x, top, x + kColumnWidth, top + h};
  };
  for (int i = 0; i < s_.left; ++i) p.left.push_back(row(kLeftColumnX, i, hl));
  for (int i = 0; i < s_.right; ++i) p.right.push_back(row(kRightColumnX, i, hr));

  int s = kNoZone;
  KeyCombo combo;
  {
    std::lock_guard lock(fired_->mutex);
    s = fired_->zone;
    combo = fired_->combo;
  }
  // A zone out of range, kNoZone included, gives the columns without a highlight.
  if (s < 0 || s >= kNoZone) return p;
  // A zone past the left count belongs to the right column and is counted from its top: with left
  // 17, zone 20 is right row 3.
  const bool leftZone = s < s_.left;
  p.fired = leftZone ? row(kLeftColumnX, s, hl) : row(kRightColumnX, s - s_.left, hr);
  const std::string text = ComboText(combo);
  if (!text.empty()) {
    PixelText t;
    t.text = " [" + text + "] ";
    // The key text starts just right of a left-column zone, or, right-aligned, ends at a
    // right-column zone's left edge.
    t.x = leftZone ? kLeftColumnX + kColumnWidth : kRightColumnX;
    t.y = leftZone ? kPreviewTop + s * (hl + kZoneGap)
                   : kPreviewTop + (s - s_.left) * (hr + kZoneGap);
    t.rightAligned = !leftZone;
    p.firedText = t;
  }
  return p;
}

}  // namespace ostrel
