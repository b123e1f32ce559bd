// The touch settings page without its window, on the virtual frame: what it reads, and what
// the frame holds after each control.
#include "config/touch_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/device_info.h"
#include "link/errors.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::NamedProfile;
using testing::VirtualRig;

// The width choices listed whenever the frame's width is one of them. Tests compare lists against
// this exact order, so index 6 is "6.5", 8 is "7.5", 10 is "8.5" and 13 is "10.0".
const std::vector<std::string> kStandardWidths = {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "6.5",
                                                  "7.0", "7.5", "8.0", "8.5", "9.0", "9.5", "10.0"};

// Host that records each question, message and Alt chord the page sends to it, and answers every
// yes/no question with `answer`.
struct FakeHost : TouchSettingsHost {
  // The reply AskYesNo returns. LockQuestions sets it per case so that both the Yes path and the
  // No path run.
  bool answer = true;
  // Text and caption pairs in call order, so a test can check both how many boxes appeared and
  // what each one said.
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<std::pair<std::string, std::string>> shown;
  // Letters of each Alt chord, appended in order, so "Q" means exactly one chord with that letter.
  std::string chords;
  // Set when the page asks for its controls to be refreshed from the state. Tests clear it after
  // loading so they can see whether a later change pushed again.
  bool pushed = false;
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    asked.emplace_back(text, caption);
    return answer;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override {
    shown.emplace_back(text, caption);
  }
  void SendAltChord(char letter) override { chords += letter; }
  void PushControls() override { pushed = true; }
};

// Records the frame's bus changes, so a test can see a restart or its absence.
class BusWatch : public vf::FrameListener {
 public:
  // Registers in the constructor and unregisters in the destructor, so a watch must not outlive
  // the frame it refers to.
  explicit BusWatch(vf::VirtualFrame& frame) : frame_(frame) { frame_.AddListener(this); }
  ~BusWatch() override { frame_.RemoveListener(this); }
  void OnReport(const Report&) override {}
  // The lock pairs with LeftWithin's wait, so each recorded change wakes the waiter and its
  // predicate never reads a vector that is part way through an append.
  void OnBusChange(bool present, const HidDeviceEntry&) override {
    std::lock_guard lock(mutex_);
    changes_.push_back(present);
    cv_.notify_all();
  }
  // True when the frame left the bus within `wait`.
  bool LeftWithin(std::chrono::milliseconds wait) {
    // The predicate scans every recorded change, not just the last. A quick drop followed by a
    // return still counts as having left. If no false entry is recorded within `wait`, the result
    // is false.
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, wait, [&] {
      for (bool present : changes_) {
        if (!present) return true;
      }
      return false;
    });
  }

 private:
  vf::VirtualFrame& frame_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // One entry per bus change, true for an arrival and false for a departure, kept in the order
  // they came.
  std::vector<bool> changes_;
};

// Waits until the application is on the bus with these ids.
bool WaitForApplication(vf::VirtualFrame& frame, std::uint16_t vendor, std::uint16_t product) {
  // Polls every 5 ms for up to 10 s. Presence, application mode and both ids must all match at
  // once, so a loader on the bus, or the application with its old ids, keeps it waiting.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const vf::BusState bus = frame.Bus();
    if (bus.present && frame.Mode() == vf::FrameMode::kApplication &&
        bus.entry.vendorId == vendor && bus.entry.productId == product) {
      return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The USB ids the frame's flash holds: what it comes back with after a power cycle.
std::pair<int, int> StoredIds(vf::VirtualFrame& frame) {
  // The unplug and replug make the frame come back with what its flash holds, not the running
  // values. This lets a test prove whether the ids were actually stored.
  frame.Unplug();
  frame.Replug();
  const HidDeviceEntry e = frame.BusEntry();
  return {e.vendorId, e.productId};
}

// Expected list when the frame reports no width; the matching selection is -1.
const std::vector<std::string> kNoItems;

// Expected list when the frame's width is not standard: its text first, then all the standard
// widths. The list is one longer and the selection is 0.
std::vector<std::string> WithFirst(const std::string& first) {
  std::vector<std::string> items{first};
  items.insert(items.end(), kStandardWidths.begin(), kStandardWidths.end());
  return items;
}

// Only exactly four characters from 0-9 and A-F pass, and FFFF is rejected. Lower case, three or
// five characters, a 0x prefix, a sign, a space and the empty text all fail.
TEST(UsbIdText, FourCapitalHexDigitsButNotFFFF) {
  const std::pair<const char*, bool> cases[] = {
      {"1A2B", true},  {"0000", true},  {"FFFE", true},   {"9F0C", true},  {"1a2b", false},
      {"FFFF", false}, {"123", false},  {"12345", false}, {"12G4", false}, {"", false},
      {"12 4", false}, {"0x12", false}, {"ffff", false},  {"-123", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidUsbIdText(text), valid) << text;
}

TEST(WidthList, FrameValueFirstWhenNotStandardAndSelected) {
  struct Case {
    float width;
    std::vector<std::string> items;
    int selection;
  };
  // No width gives an empty list and -1. 5.5 is not standard, so it goes first. 12.25 is shown as
  // "12.2", one decimal. 6.5 selects index 6 and 10.0 selects index 13. 3.04 matches "3.0" at
  // index 2, so matching goes by the one-decimal text, not exact equality.
  const Case cases[] = {
      {kNoTouchWidth, kNoItems, -1}, {5.5F, WithFirst("5.5"), 0}, {12.25F, WithFirst("12.2"), 0},
      {1.0F, kStandardWidths, 0},    {6.5F, kStandardWidths, 6},  {10.0F, kStandardWidths, 13},
      {3.04F, kStandardWidths, 2},
  };
  for (const Case& c : cases) {
    // Seeding the list with an item and the selection with 99 proves that BuildWidthList replaces
    // both rather than appending to them.
    std::vector<std::string> items{"left over"};
    int selection = 99;
    BuildWidthList(c.width, items, selection);
    EXPECT_EQ(items, c.items) << c.width;
    EXPECT_EQ(selection, c.selection) << c.width;
  }
}

// Starts from a named profile and lets `f` change fields, so a case differs from its base only in
// what the lambda sets.
vf::FrameProfile Variant(const std::string& base, const std::function<void(vf::FrameProfile&)>& f) {
  vf::FrameProfile p = NamedProfile(base);
  f(p);
  return p;
}

// Rotation and serial mode indexes must equal their values, while the touch mode index is the mode
// minus one. The ids are checked both as text and as the numbers parsed from that text.
TEST(TouchSettingsLoad, EveryFieldFromTheFrame) {
  struct Case {
    const char* what;
    vf::FrameProfile profile;
    int rotation, reverse, touchMode, lock;
    bool lockEnabled;
    int uartMode;
    std::vector<std::string> uartItems;
    int uartSelection;
    std::vector<std::string> usbItems;
    int usbSelection;
    bool usbEnabled;
    bool updateVidShown;
    const char* vid;
    const char* pid;
  };
  // "4204" supports the lock but no widths. "4099" lacks the lock, and with it the USB width and
  // the id update are off. The last case has no wFlag: it still lists both widths (10.0 at 13, 7.5
  // at 8), but the USB width is disabled and the id update hidden.
  const Case cases[] = {
      {"4401", NamedProfile("4401"), 1, 0, 3, 0, true, 1, WithFirst("5.5"), 0, kStandardWidths, 2,
       true, true, "1101", "0001"},
      {"4204: lock, no widths", NamedProfile("4204"), 1, 0, 3, 0, true, 1, kNoItems, -1, kNoItems,
       -1, true, true, "1101", "0001"},
      {"4099: neither", NamedProfile("4099"), 1, 0, 3, 0, false, 1, kNoItems, -1, kNoItems, -1,
       false, false, "1101", "0001"},
      {"4401 locked, turned, reversed",
       Variant("4401",
               [](vf::FrameProfile& p) {
                 p.touchLock = 1;
                 p.touchMode = 2;
                 p.rotation = 3;
                 p.reverse = 1;
                 p.uartMode = 6;
                 p.vendorId = 0x1A2B;
                 p.productId = 0x00C1;
               }),
       3, 1, 2, 1, true, 6, WithFirst("5.5"), 0, kStandardWidths, 2, true, true, "1A2B", "00C1"},
      {"4203 without wFlag",
       Variant("4204",
               [](vf::FrameProfile& p) {
                 p.version = {0x42, 0x03};
                 p.wFlag = false;
                 p.touchWidths = true;
                 p.serialTouchWidth = 10.0F;
                 p.usbTouchWidth = 7.5F;
               }),
       1, 0, 3, 0, true, 1, kStandardWidths, 13, kStandardWidths, 8, false, false, "1101", "0001"},
  };
  for (const Case& c : cases) {
    // A fresh rig, host and page for each case, so no state carries over between cases.
    VirtualRig rig(c.profile);
    FakeHost host;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    const TouchSettingsState& s = page.State();
    EXPECT_EQ(s.rotationRead, c.rotation) << c.what;
    EXPECT_EQ(s.rotationIndex, c.rotation) << c.what;
    EXPECT_EQ(s.reverse, c.reverse) << c.what;
    EXPECT_EQ(s.touchMode, c.touchMode) << c.what;
    EXPECT_EQ(s.touchModeIndex, c.touchMode - 1) << c.what;
    EXPECT_EQ(s.lockTouchMode, c.lock) << c.what;
    EXPECT_EQ(s.lockSupported, c.lockEnabled ? 1 : 0) << c.what;
    EXPECT_EQ(s.uartMode, c.uartMode) << c.what;
    EXPECT_EQ(s.uartModeIndex, c.uartMode) << c.what;
    EXPECT_EQ(s.uartWidthItems, c.uartItems) << c.what;
    EXPECT_EQ(s.uartWidthSelection, c.uartSelection) << c.what;
    EXPECT_EQ(s.usbWidthItems, c.usbItems) << c.what;
    EXPECT_EQ(s.usbWidthSelection, c.usbSelection) << c.what;
    EXPECT_EQ(s.usbWidthEnabled, c.usbEnabled) << c.what;
    EXPECT_EQ(s.updateVidShown, c.updateVidShown) << c.what;
    EXPECT_EQ(s.vidText, c.vid) << c.what;
    EXPECT_EQ(s.pidText, c.pid) << c.what;
    EXPECT_EQ(s.currentVid, std::stoi(c.vid, nullptr, 16)) << c.what;
    EXPECT_EQ(s.currentPid, std::stoi(c.pid, nullptr, 16)) << c.what;
    // A clean load leaves the status as a single space.
    EXPECT_EQ(s.statusText, " ") << c.what;
    EXPECT_TRUE(host.pushed) << c.what << ": the loaded values must reach the controls";
  }
}

// A frame gone between loads must not leave the previous frame's widths on show.
TEST(TouchSettingsLoad, ReloadWithoutTheFrameDropsTheWidths) {
  VirtualRig rig("4401");
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  ASSERT_FALSE(page.State().uartWidthItems.empty());
  // With the frame unplugged, every read of the second load fails. The lists must then be empty
  // and rotationRead back at 0, not left at the earlier frame's values.
  rig.frame->Unplug();
  page.LoadSettingsFromFrame();
  EXPECT_TRUE(page.State().uartWidthItems.empty());
  EXPECT_TRUE(page.State().usbWidthItems.empty());
  EXPECT_EQ(page.State().rotationRead, 0);
}

// A read the frame refused selects no choice, is listed and said in one box, and stays no
// value when a change of it is refused too; the reads that worked are the frame's.
TEST(TouchSettingsLoad, AReadThatFailedIsNoValue) {
  VirtualRig rig("refusing");
  vf::FaultPlan plan;
  plan.notDoneReplies = {6, 9};  // after the five of the device information: rotation, serial
  rig.frame->SetFaultPlan(plan);
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  const TouchSettingsState& s = page.State();
  // A failed read selects nothing (-1) rather than falling back to a default choice.
  EXPECT_EQ(s.rotationIndex, -1);
  EXPECT_EQ(s.uartModeIndex, -1);
  EXPECT_EQ(s.touchModeIndex, 2) << "the reads that worked are the frame's";
  // LoadFailures names each failed step in read order, with its error code.
  EXPECT_EQ(page.LoadFailures(), (std::vector<ConfigStepFailure>{{"rotation", ERR_REFUSED},
                                                                 {"serial mode", ERR_REFUSED}}));
  // Read(name) tells, per setting, whether its last load succeeded.
  EXPECT_FALSE(page.Read("rotation"));
  EXPECT_TRUE(page.Read("reverse"));
  // Both failures are collected into a single message box, not one box each.
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_NE(host.shown[0].first.find("rotation: refused by the frame"), std::string::npos);
  EXPECT_NE(host.shown[0].first.find("serial mode: refused by the frame"), std::string::npos);

  // The refusing profile rejects these changes too. Rollback returns to the value read at load,
  // which for a failed read is still no value.
  page.OnRotation(2);
  page.OnUartMode(3);
  EXPECT_EQ(s.rotationIndex, -1) << "a refused change does not bring back an unread value";
  EXPECT_EQ(s.uartModeIndex, -1);
}

// What one setting is on the frame and in the page's fields.
struct Control {
  // `before` is what the loaded 4401 frame holds. `after` is what an accepted `act` leaves on both
  // the frame and the state.
  const char* what;
  std::function<void(TouchSettings&)> act;
  std::function<int(const vf::FrameProfile&)> onFrame;
  std::function<int(const TouchSettingsState&)> field;
  int before;
  int after;
};

// The 4401 frame starts at rotation 1, reverse 0, touch mode 3 unlocked, serial mode 1.
const std::vector<Control>& Controls() {
  // OnTouchMode takes an index, so 0 sets mode 1 and 1 sets mode 2. OnRotation and OnUartMode pass
  // the index through as the value. The static table is built once and shared by the three control
  // tests.
  static const std::vector<Control> controls = {
      {"rotation", [](TouchSettings& p) { p.OnRotation(3); },
       [](const vf::FrameProfile& f) { return int{f.rotation}; },
       [](const TouchSettingsState& s) { return s.rotationIndex; }, 1, 3},
      {"rotation 0", [](TouchSettings& p) { p.OnRotation(0); },
       [](const vf::FrameProfile& f) { return int{f.rotation}; },
       [](const TouchSettingsState& s) { return s.rotationIndex; }, 1, 0},
      {"reverse", [](TouchSettings& p) { p.OnReverse(1); },
       [](const vf::FrameProfile& f) { return int{f.reverse}; },
       [](const TouchSettingsState& s) { return s.reverse; }, 0, 1},
      {"touch mode", [](TouchSettings& p) { p.OnTouchMode(0); },
       [](const vf::FrameProfile& f) { return int{f.touchMode}; },
       [](const TouchSettingsState& s) { return s.touchMode; }, 3, 1},
      {"touch mode index", [](TouchSettings& p) { p.OnTouchMode(1); },
       [](const vf::FrameProfile& f) { return f.touchMode - 1; },
       [](const TouchSettingsState& s) { return s.touchModeIndex; }, 2, 1},
      {"lock", [](TouchSettings& p) { p.OnLockTouchMode(1); },
       [](const vf::FrameProfile& f) { return int{f.touchLock}; },
       [](const TouchSettingsState& s) { return s.lockTouchMode; }, 0, 1},
      {"serial mode", [](TouchSettings& p) { p.OnUartMode(5); },
       [](const vf::FrameProfile& f) { return int{f.uartMode}; },
       [](const TouchSettingsState& s) { return s.uartMode; }, 1, 5},
      {"serial mode index", [](TouchSettings& p) { p.OnUartMode(0); },
       [](const vf::FrameProfile& f) { return int{f.uartMode}; },
       [](const TouchSettingsState& s) { return s.uartModeIndex; }, 1, 0},
  };
  return controls;
}

TEST(TouchSettingsControls, AcceptedChangesReachTheFrame) {
  for (const Control& c : Controls()) {
    VirtualRig rig("4401");
    FakeHost host;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    // Checking the starting value first makes a changed profile fail loudly instead of letting the
    // later checks pass vacuously.
    ASSERT_EQ(c.onFrame(rig.frame->Running()), c.before) << c.what;
    // Cleared after the load so that only a push caused by `act` is seen.
    host.pushed = false;
    c.act(page);
    EXPECT_EQ(c.onFrame(rig.frame->Running()), c.after) << c.what;
    EXPECT_EQ(c.field(page.State()), c.after) << c.what;
    EXPECT_FALSE(host.pushed) << c.what << ": an accepted change leaves the controls alone";
  }
}

TEST(TouchSettingsControls, RefusedChangesRollTheControlBack) {
  // The frame and the field must both be at `before` afterwards. The refusing profile must
  // therefore start with the same values the table gives for 4401.
  for (const Control& c : Controls()) {
    VirtualRig rig("refusing");
    FakeHost host;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    host.pushed = false;
    c.act(page);
    EXPECT_EQ(c.onFrame(rig.frame->Running()), c.before) << c.what;
    EXPECT_EQ(c.field(page.State()), c.before) << c.what;
    EXPECT_TRUE(host.pushed) << c.what << ": the rolled-back value must be shown";
  }
}

// A failed request rolls back like a refusal: the frame went away under the page.
TEST(TouchSettingsControls, ChangesWithoutAFrameRollBack) {
  for (const Control& c : Controls()) {
    VirtualRig rig("4401");
    FakeHost host;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    // Only the state is checked afterwards, since the frame is off the bus. The value restored is
    // the one read before the unplug.
    rig.frame->Unplug();
    host.pushed = false;
    c.act(page);
    EXPECT_EQ(c.field(page.State()), c.before) << c.what;
    EXPECT_TRUE(host.pushed) << c.what;
  }
}

// The rotation falls back to what was read at the last load, not to the last accepted value.
TEST(TouchSettingsControls, RefusedRotationReturnsToTheValueRead) {
  VirtualRig rig("4401");
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  // The accepted 2 does not move the fallback. After the refused 7, the page shows 1, the value
  // loaded, while the frame keeps 2.
  page.OnRotation(2);
  ASSERT_EQ(rig.frame->Running().rotation, 2);
  page.OnRotation(7);  // no such rotation: the frame answers "not done"
  EXPECT_EQ(page.State().rotationIndex, 1);
  EXPECT_EQ(rig.frame->Running().rotation, 2);
}

TEST(TouchSettingsControls, ModeChangeWhileLockedSendsLockOff) {
  VirtualRig rig(Variant("4401", [](vf::FrameProfile& p) { p.touchLock = 1; }));
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  ASSERT_EQ(page.State().lockTouchMode, 1);
  // Index 1 selects mode 2. The page also clears the frame's lock, without a question.
  page.OnTouchMode(1);
  const vf::FrameProfile f = rig.frame->Running();
  EXPECT_EQ(f.touchMode, 2);
  EXPECT_EQ(f.touchLock, 0);
  EXPECT_TRUE(host.asked.empty()) << "a mode change asks nothing";
}

// Ticking the lock asks with the text for the frame's current mode, while unticking asks with one
// text whatever the mode. Yes sets the lock on both the frame and the state. No keeps the old lock
// and pushes the controls back.
TEST(TouchSettingsControls, LockQuestions) {
  const std::string lockCaption = "Lock Touch Mode";
  struct Case {
    int modeIndex;
    int tick;
    bool answer;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, true, "Single point mouse mode, only one point!"},
      {0, 1, false, "Single point mouse mode, only one point!"},
      {1, 1, true,
       "Single touch mode, only single touch, can not be used in XP and other single point "
       "systems!"},
      {1, 1, false,
       "Single touch mode, only single touch, can not be used in XP and other single point "
       "systems!"},
      {2, 1, true, "Multi touch mode, touch can not be used in XP and other single point systems!"},
      {2, 1, false,
       "Multi touch mode, touch can not be used in XP and other single point systems!"},
      {1, 0, true, "Automatic identification system, select the appropriate touch mode!"},
      {2, 0, false, "Automatic identification system, select the appropriate touch mode!"},
  };
  for (const Case& c : cases) {
    // Each case starts from the opposite lock state, so the tick is always a real change.
    const int lockBefore = c.tick != 0 ? 0 : 1;
    VirtualRig rig(Variant("4401", [&](vf::FrameProfile& p) {
      p.touchMode = static_cast<std::uint8_t>(c.modeIndex + 1);
      p.touchLock = static_cast<std::uint8_t>(lockBefore);
    }));
    FakeHost host;
    host.answer = c.answer;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    host.pushed = false;
    page.OnLockTouchMode(c.tick);
    const std::string label = std::string(c.text) + (c.answer ? " / Yes" : " / No");
    ASSERT_EQ(host.asked.size(), 1u) << label;
    EXPECT_EQ(host.asked[0].first, c.text) << label;
    EXPECT_EQ(host.asked[0].second, lockCaption) << label;
    const int lockAfter = c.answer ? c.tick : lockBefore;
    EXPECT_EQ(page.State().lockTouchMode, lockAfter) << label;
    const vf::FrameProfile f = rig.frame->Running();
    EXPECT_EQ(f.touchLock, lockAfter) << label;
    EXPECT_EQ(f.touchMode, c.modeIndex + 1) << label << ": the lock keeps the mode";
    EXPECT_EQ(host.pushed, !c.answer) << label << ": No puts the box back";
  }
}

TEST(TouchSettingsControls, WidthSelectionsSendBothWidths) {
  VirtualRig rig("4401");
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  // Choosing one width sends both. The USB choice goes out together with the serial width still on
  // the frame, 5.5.
  page.OnUsbWidthSelected("8.5");
  vf::FrameProfile f = rig.frame->Running();
  EXPECT_FLOAT_EQ(f.serialTouchWidth, 5.5F);
  EXPECT_FLOAT_EQ(f.usbTouchWidth, 8.5F);
  page.OnUartWidthSelected("2.0");
  f = rig.frame->Running();
  EXPECT_FLOAT_EQ(f.serialTouchWidth, 2.0F);
  EXPECT_FLOAT_EQ(f.usbTouchWidth, 8.5F) << "the USB width chosen before is kept";

  // A new load lists what the frame holds now.
  page.LoadSettingsFromFrame();
  // Both widths are now standard, so the 5.5 entry is gone: 2.0 sits at index 1 and 8.5 at index
  // 10.
  const TouchSettingsState& s = page.State();
  EXPECT_EQ(s.uartWidthItems, kStandardWidths);
  EXPECT_EQ(s.uartWidthSelection, 1);
  EXPECT_EQ(s.usbWidthSelection, 10);
}

// The page reports nothing for the widths; a refusing frame keeps its own.
TEST(TouchSettingsControls, RefusedWidthsLeaveTheFrameAlone) {
  VirtualRig rig("refusing");
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  page.OnUartWidthSelected("9.0");
  const vf::FrameProfile f = rig.frame->Running();
  // The refusing profile starts at 5.5 and 3.0, and it keeps both values.
  EXPECT_FLOAT_EQ(f.serialTouchWidth, 5.5F);
  EXPECT_FLOAT_EQ(f.usbTouchWidth, 3.0F);
  EXPECT_TRUE(host.shown.empty());
}

TEST(TouchSettingsUsbIds, TextsThatAreNotSentOrNeedNoWrite) {
  struct Case {
    const char* vid;
    const char* pid;
    const char* status;
    bool saved;
  };
  // The VID is checked first. A bad VID reports VID ERROR even when the PID is bad too, and PID
  // ERROR appears only after a valid VID. Ids equal to the loaded ones are not written: the status
  // is a space and a saved message appears, but there is no chord and no restart.
  const Case cases[] = {
      {"1a2b", "0001", "VID ERROR", false}, {"1A2", "0001", "VID ERROR", false},
      {"FFFF", "0001", "VID ERROR", false}, {"1a2b", "FFFF", "VID ERROR", false},
      {"1A2B", "FFFF", "PID ERROR", false}, {"1A2B", "001", "PID ERROR", false},
      {"1A2B", "00c1", "PID ERROR", false}, {"1101", "0001", " ", true},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.vid) + " " + c.pid;
    VirtualRig rig("4401");
    FakeHost host;
    TouchSettings page(*rig.device, host);
    page.LoadSettingsFromFrame();
    // Created after the load, so only bus changes caused by OnUpdateVid are recorded.
    BusWatch watch(*rig.frame);
    page.OnUpdateVid(c.vid, c.pid);
    EXPECT_EQ(page.State().statusText, c.status) << label;
    if (c.saved) {
      ASSERT_EQ(host.shown.size(), 1u) << label;
      EXPECT_EQ(host.shown[0].first, "Successfully saved to device");
      EXPECT_EQ(host.shown[0].second, "Touch settings");
    } else {
      EXPECT_TRUE(host.shown.empty()) << label;
    }
    EXPECT_EQ(host.chords, "") << label;
    EXPECT_FALSE(watch.LeftWithin(100ms)) << label << ": the frame must not restart";
    // The power cycle shows that flash still holds the loaded ids in every case.
    EXPECT_EQ(StoredIds(*rig.frame), std::make_pair(0x1101, 0x0001)) << label;
  }
}

TEST(TouchSettingsUsbIds, NewIdsAreWrittenAndTheFrameComesBackWithThem) {
  VirtualRig rig("4401");
  // Shortened restart timings let the frame come back well within WaitForApplication's 10 s.
  vf::FrameTimings quick;
  quick.restartDrop = 1ms;
  quick.loaderAppear = 5ms;
  quick.loaderWindow = 50ms;
  quick.appAppear = 5ms;
  rig.frame->SetTimings(quick);
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  page.OnUpdateVid("1A2B", "00C1");
  // A written change clears the status to empty, unlike the single space left by a load or an
  // unchanged save.
  EXPECT_EQ(page.State().statusText, "");
  EXPECT_EQ(host.chords, "Q") << "the home page finds the restarted frame";
  EXPECT_TRUE(host.shown.empty());
  // The frame must return in application mode under the new ids, not just reappear on the bus.
  ASSERT_TRUE(WaitForApplication(*rig.frame, 0x1A2B, 0x00C1));

  // Found again through the link, under its new ids.
  DeviceInfo info;
  // QueryDeviceInfo returns 0 on success, and its id text joins VID and PID with " & ".
  ASSERT_EQ(QueryDeviceInfo(*rig.device, info), 0);
  EXPECT_EQ(info.vidPidText, "1A2B & 00C1");
  // A reload after the restart reads the new ids back into the page's texts.
  page.LoadSettingsFromFrame();
  EXPECT_EQ(page.State().vidText, "1A2B");
  EXPECT_EQ(page.State().pidText, "00C1");
}

TEST(TouchSettingsUsbIds, RefusedWriteSaysSoAndDoesNotRestart) {
  VirtualRig rig("refusing");
  FakeHost host;
  TouchSettings page(*rig.device, host);
  page.LoadSettingsFromFrame();
  BusWatch watch(*rig.frame);
  page.OnUpdateVid("1A2B", "00C1");
  // A refused write sets WRITE FAILED, sends no chord and shows no box. Flash keeps the old ids.
  EXPECT_EQ(page.State().statusText, "WRITE FAILED");
  EXPECT_EQ(host.chords, "");
  EXPECT_TRUE(host.shown.empty());
  EXPECT_FALSE(watch.LeftWithin(100ms)) << "a refused write must not restart the frame";
  EXPECT_EQ(StoredIds(*rig.frame), std::make_pair(0x1101, 0x0001));
}

}  // namespace
}  // namespace ostrel
