/*
 * Tests HotkeyPage, which sits between a frame reached through LinkFixture and a host that shows
 * dialogs, messages and the preview. The Host fake records every call the page makes and answers
 * the file and combo dialogs from fields the tests set, with nullopt standing for Cancel. Rig
 * builds the fixture, a HotkeyTestFrame playing the frame's hotkey side, the host and the page, in
 * that order. The tests cover zone counts, the lock box, range checks on the controls,
 * calibration, the preview of a fired hotkey, and saving, loading and editing the table through
 * the frame.
 */
#include "hotkeys/hotkey_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hotkeys/hotkey_file.h"
#include "hotkeys/hotkey_test_frame.h"
#include "hotkeys/key_table.h"
#include "hotkeys/temp_folder.h"
#include "link/errors.h"

namespace ostrel {
namespace {

using testing::HotkeyRequests;
using testing::HotkeyTestFrame;
using testing::LinkFixture;
using testing::TempFolder;

struct Host : HotkeyPageHost {
  int pushes = 0;
  // Atomic because the test polls it while a report injected into the link is handled through the
  // link's reader.
  std::atomic<int> repaints{0};
  std::vector<std::pair<int, std::string>> fieldMessages;
  std::vector<std::string> messages;
  std::vector<std::string> proposedNames;
  int openDialogs = 0;
  std::optional<std::string> savePath;
  std::optional<std::string> openPath;
  std::function<std::optional<ComboArray>(int, int, const ComboArray&)> edit;
  std::vector<std::array<int, 4>> calibrations;

  void PushControls() override { ++pushes; }
  void RepaintPreview() override { ++repaints; }
  void ShowFieldMessage(int control, const std::string& text) override {
    fieldMessages.emplace_back(control, text);
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> AskSavePath(const std::string& fileName) override {
    proposedNames.push_back(fileName);
    return savePath;
  }
  std::optional<std::string> AskOpenPath() override {
    ++openDialogs;
    return openPath;
  }
  std::optional<ComboArray> EditCombos(int left, int right, const ComboArray& combos) override {
    // With no edit function set, the combo box behaves as if cancelled.
    return edit ? edit(left, right, combos) : std::nullopt;
  }
  void StartCalibration(int lock, int right, int left, int gapMm) override {
    calibrations.push_back({lock, right, left, gapMm});
  }
};

// Members are built in declaration order, so fx exists before the frame and the page use its
// device.
struct Rig {
  LinkFixture fx;
  HotkeyTestFrame frame{fx};
  Host host;
  HotkeyPage page{*fx.device, host};

  // Shutdown runs in the destructor body, before any member is destroyed.
  ~Rig() { fx.link->Shutdown(); }
  // Counts requests whose byte 2 is 0x01, the ReadZone kind.
  int ReadZoneRequests() const {
    int n = 0;
    for (const Report& r : HotkeyRequests(fx.transport->Written())) n += r[2] == 0x01 ? 1 : 0;
    return n;
  }
};

// Control texts in the order left count, right count, gap, then the lock box.
HotkeyPageControls Controls(const char* left, const char* right, const char* gap, bool lock) {
  return {left, right, gap, lock};
}

TEST(HotkeyPage, CountsFromTheFrame) {
  struct Case {
    int enabled;
    int count;
  };
  // Both sides get k.count. For 34, 22 and 50 enabled zones that is half the total; for the other
  // cases it is the full number.
  const Case cases[] = {{34, 17}, {10, 10}, {21, 21}, {22, 11},
                        {20, 20}, {49, 49}, {50, 25}, {1, 1}};
  for (const Case& k : cases) {
    Rig rig;
    rig.frame.EnableZones(k.enabled);
    rig.page.RefreshFromFrame();
    EXPECT_EQ(rig.page.State().left, k.count) << k.enabled;
    EXPECT_EQ(rig.page.State().right, k.count) << k.enabled;
    // Reads stop at the first disabled zone, so n enabled zones cost n + 1 reads, capped at
    // kZoneCount.
    EXPECT_EQ(rig.ReadZoneRequests(), std::min(k.enabled + 1, kZoneCount))
        << "reading stops at the first disabled zone";
    // The last enabled zone n - 1 is expected to hold index 15 + (n - 1) % 26; with 34 zones that
    // is 15 + 33 % 26 = 22.
    EXPECT_EQ(rig.page.Combos()[static_cast<std::size_t>(k.enabled - 1)].keys[0].index,
              15 + (k.enabled - 1) % 26);
    EXPECT_EQ(rig.host.pushes, 1);
  }
}

TEST(HotkeyPage, AFrameWithoutZonesShowsTheDefaults) {
  Rig rig;
  rig.frame.EnableZones(3);
  rig.page.RefreshFromFrame();
  ASSERT_TRUE(rig.page.ReadControls(Controls("3", "3", "12", false)));
  EXPECT_EQ(rig.page.State().gapMm, 12);

  rig.frame.EnableZones(0);
  // Zone 0 disabled ends the reading at once, so the enabled zone 1 is never seen. Counts fall
  // back to 17 a side, gap to 0, and every combo comes back empty.
  rig.frame.SetZone(1, HotKeyZone{1, 5, 5, 5, 5}, {15, 4});  // behind a disabled zone 0
  rig.page.RefreshFromFrame();
  EXPECT_EQ(rig.page.State().left, 17);
  EXPECT_EQ(rig.page.State().right, 17);
  EXPECT_EQ(rig.page.State().gapMm, 0);
  for (const KeyCombo& c : rig.page.Combos()) EXPECT_TRUE(c.SameKeys(KeyCombo{}));
  // Integer division: (549 - 85) / 17 = 464 / 17 = 27.
  EXPECT_EQ(rig.page.State().leftZoneHeight, 27u) << "(549 - 85) / 17";
}

TEST(HotkeyPage, LockBoxAndLock) {
  struct Case {
    std::uint8_t high, low;
    bool shown;
  };
  // The box shows for versions 0x41 0x14, 0x42 0x04 and 0x44 0x01, and is hidden for 0x41 0x13 and
  // 0x42 0x00. The lock reads 1 in every case.
  const Case cases[] = {{0x41, 0x14, true},
                        {0x41, 0x13, false},
                        {0x42, 0x00, false},
                        {0x42, 0x04, true},
                        {0x44, 0x01, true}};
  for (const Case& k : cases) {
    Rig rig;
    rig.frame.versionHigh = k.high;
    rig.frame.versionLow = k.low;
    rig.frame.lock = 1;
    rig.page.RefreshFromFrame();
    EXPECT_EQ(rig.page.State().lockBoxShown, k.shown) << std::hex << int(k.high) << int(k.low);
    EXPECT_EQ(rig.page.State().lock, 1);
  }
  Rig rig;
  // If the frame gives no ReadLock answer, the page's lock is 0.
  rig.frame.answersReadLock = false;
  rig.page.RefreshFromFrame();
  EXPECT_EQ(rig.page.State().lock, 0);
}

TEST(HotkeyPage, RangeChecksTakeAllOrNothing) {
  struct Case {
    HotkeyPageControls controls;
    int control;
    const char* message;
  };
  // Each bad control gets exactly one field message with its range text, and the earlier left
  // count and gap stay as they were.
  const Case cases[] = {
      {Controls("51", "3", "0", false), kLeftCountControl, "请输入一个 0 至 50 之间的整数。"},
      {Controls("3", "-1", "0", false), kRightCountControl, "请输入一个 0 至 50 之间的整数。"},
      {Controls("3", "3", "101", false), kGapControl, "请输入一个 0 至 100 之间的整数。"},
      {Controls("3", "x", "0", false), kRightCountControl, "请输入一个 0 至 50 之间的整数。"},
      {Controls("", "3", "0", false), kLeftCountControl, "请输入一个 0 至 50 之间的整数。"},
      {Controls("3", "3", "99999999999", false), kGapControl, "请输入一个 0 至 100 之间的整数。"},
  };
  for (const Case& k : cases) {
    Rig rig;
    rig.page.RefreshFromFrame();
    const HotkeyPageState before = rig.page.State();
    rig.page.OnApply(k.controls);
    ASSERT_EQ(rig.host.fieldMessages.size(), 1u);
    EXPECT_EQ(rig.host.fieldMessages[0].first, k.control);
    EXPECT_EQ(rig.host.fieldMessages[0].second, k.message);
    EXPECT_EQ(rig.page.State().left, before.left);
    EXPECT_EQ(rig.page.State().gapMm, before.gapMm);
  }
  Rig rig;
  // A leading space is accepted. Height is (549 - 150) / 30 = 399 / 30 = 13.
  rig.page.OnApply(Controls(" 30", "0", "100", true));
  EXPECT_TRUE(rig.host.fieldMessages.empty());
  EXPECT_EQ(rig.page.State().left, 30);
  EXPECT_EQ(rig.page.State().leftZoneHeight, (549u - 150u) / 30u);
  EXPECT_EQ(rig.page.State().lock, 1);
}

TEST(HotkeyPage, LocateHandsTheCountsToTheCalibration) {
  Rig rig;
  rig.page.OnLocate(Controls("20", "12", "10", true));
  ASSERT_EQ(rig.host.calibrations.size(), 1u);
  // StartCalibration takes lock, right, left, gap, so left 20 and right 12 arrive as {1, 12, 20,
  // 10}.
  EXPECT_EQ(rig.host.calibrations[0], (std::array<int, 4>{1, 12, 20, 10}));

  // 26 + 25 = 51 is more than kZoneCount, so no calibration starts and the message names 51.
  rig.page.OnLocate(Controls("26", "25", "10", false));
  EXPECT_EQ(rig.host.calibrations.size(), 1u) << "51 zones are more than the frame holds";
  ASSERT_EQ(rig.host.fieldMessages.size(), 1u);
  EXPECT_NE(rig.host.fieldMessages[0].second.find("51"), std::string::npos);
}

TEST(HotkeyPage, PreviewWithTheFiredZone) {
  Rig rig;
  rig.frame.EnableZones(34);
  rig.page.Initialise();
  HotkeyPreview p = rig.page.Preview();
  ASSERT_EQ(p.left.size(), 17u);
  // With 17 rows a side, the left column spans x 290 to 330 and the right column x 924 to 964.
  // Rows start at y 20 with a step of 32 and a height of 27, so left row 1 runs from y 52 to 79.
  EXPECT_EQ(p.left[1], (PixelRect{290, 52, 330, 79}));
  EXPECT_EQ(p.right[16], (PixelRect{924, 20 + 16 * 32, 964, 20 + 16 * 32 + 27}));
  EXPECT_FALSE(p.fired) << "no zone selected yet";

  // Zone 20 fires: the frame's report through the link's reader.
  const int before = rig.host.repaints;
  // A 0x02 report naming zone 20 in byte 6 and carrying the key pairs 1/0x01 and 17/0x06 from byte
  // 20.
  rig.fx.transport->Inject(MakeReport({0xFD, 0xAB, 0x02, 0, 0x00, 0, 20, 0, 0, 0,    0,  0,
                                       0,    0,    0,    0, 0,    0, 0,  0, 1, 0x01, 17, 0x06}));
  // The report is handled off the test thread, so the test polls for up to ten seconds.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.page.SelectedZone() != 20 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(rig.page.SelectedZone(), 20);
  EXPECT_GT(rig.host.repaints, before);
  p = rig.page.Preview();
  ASSERT_TRUE(p.fired);
  // Zone 20 with 17 zones a side is row 20 - 17 = 3 of the right column. Its text is right-aligned
  // at that column's left edge, x 924.
  EXPECT_EQ(*p.fired, (PixelRect{924, 20 + 3 * 32, 964, 20 + 3 * 32 + 27})) << "row 3 on the right";
  ASSERT_TRUE(p.firedText);
  EXPECT_EQ(p.firedText->text, " [Ctrl + C] ");
  EXPECT_TRUE(p.firedText->rightAligned);
  EXPECT_EQ(p.firedText->x, 924);
  EXPECT_EQ(p.firedText->y, 20 + 3 * 32);

  KeyCombo secondKeyOnly;
  secondKeyOnly.keys[1] = KeyFromRow(15);
  // Zone 2 is left row 2, y 84 to 111. With only the second key set, the text keeps the empty
  // first key before " + A" and is left-aligned at x 330.
  rig.page.OnHotkeyFired(2, secondKeyOnly);
  p = rig.page.Preview();
  EXPECT_EQ(*p.fired, (PixelRect{290, 84, 330, 111}));
  EXPECT_EQ(p.firedText->text, " [ + A] ");
  EXPECT_EQ(p.firedText->x, 330);
  EXPECT_FALSE(p.firedText->rightAligned);

  // A zone with no keys is still highlighted but gets no text.
  rig.page.OnHotkeyFired(7, KeyCombo{});
  EXPECT_TRUE(rig.page.Preview().fired);
  EXPECT_FALSE(rig.page.Preview().firedText) << "no keys, no text";
  // Zones 50 and 200 lie outside the table, so neither a highlight nor a text is shown.
  for (int none : {50, 200}) {
    rig.page.OnHotkeyFired(none, secondKeyOnly);
    EXPECT_FALSE(rig.page.Preview().fired) << none;
    EXPECT_FALSE(rig.page.Preview().firedText) << none;
  }
}

TEST(HotkeyPage, SaveWritesTheFramesTable) {
  TempFolder dir;
  Rig rig;
  rig.frame.EnableZones(6);
  rig.frame.SetZone(5, HotKeyZone{1, 100, 200, 300, 400}, {1, 0x01, 17, 0x06});
  rig.page.RefreshFromFrame();
  rig.page.OnApply(Controls("3", "3", "0", true));  // the page's lock, not the frame's

  // savePath is unset, so the dialog answers nullopt and nothing is written, yet the proposed name
  // was still offered.
  rig.page.OnSave();  // cancelled
  ASSERT_EQ(rig.host.proposedNames, (std::vector<std::string>{"HotKey_IR-Frame"}));
  EXPECT_EQ(dir.Entries(), 0u);

  rig.host.savePath = dir.File("HotKey_IR-Frame.ini");
  rig.page.OnSave();
  EXPECT_TRUE(rig.host.messages.empty());
  int lock = 0;
  ZoneArray zones{};
  ComboArray combos{};
  std::string error;
  ASSERT_TRUE(LoadHotKeyFile(*rig.host.savePath, lock, zones, combos, error)) << error;
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(zones[5], (HotKeyZone{1, 100, 200, 300, 400}));
  EXPECT_EQ(ComboText(combos[5]), "Ctrl + C");
  // Zone 6 lies past the enabled zones and is saved as zeros.
  EXPECT_EQ(zones[6], HotKeyZone{});
}

TEST(HotkeyPage, SaveOfAFrameThatStopsAnsweringWritesNothing) {
  TempFolder dir;
  Rig rig;
  rig.frame.EnableZones(50);
  rig.host.savePath = dir.File("HotKey.ini");
  // Matches the ReadZone request (byte 2 is 0x01) for zone 30 (byte 5).
  rig.frame.unplugWhen = [](const Report& q) { return q[1] == 0xAB && q[2] == 0x01 && q[5] == 30; };
  rig.page.OnSave();
  // Reads fail partway through, so no file is written and one message names the zone and says
  // nothing was saved.
  EXPECT_EQ(dir.Entries(), 0u);
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_NE(rig.host.messages[0].find("hotkey 30"), std::string::npos) << rig.host.messages[0];
  EXPECT_NE(rig.host.messages[0].find("nothing was saved"), std::string::npos);
}

TEST(HotkeyPage, SaveAndLoadNeedAFrame) {
  // Without a frame, both save and load return before any dialog or message.
  LinkFixture fx(false);
  Host host;
  host.savePath = "/nonexistent/x.ini";
  host.openPath = "/nonexistent/x.ini";
  HotkeyPage page(*fx.device, host);
  page.OnSave();
  page.OnLoad();
  EXPECT_TRUE(host.proposedNames.empty());
  EXPECT_EQ(host.openDialogs, 0);
  EXPECT_TRUE(host.messages.empty());
  fx.link->Shutdown();
}

TEST(HotkeyPage, ProposedFileNames) {
  EXPECT_EQ(ProposedHotKeyFileName("IR-7"), "HotKey_IR-7");
  // '/' becomes '_' while the dots are kept.
  EXPECT_EQ(ProposedHotKeyFileName("../etc/x"), "HotKey_.._etc_x");
  const std::string longName = ProposedHotKeyFileName(std::string(400, 'M'));
  // The result is capped at 259 characters: "HotKey_" is 7, leaving 252 for the name.
  EXPECT_EQ(longName.size(), 259u);
  // Cut by characters, never inside one.
  const std::string wide = ProposedHotKeyFileName(std::string(300, 'a') + "é");
  EXPECT_EQ(wide, "HotKey_" + std::string(252, 'a'));
  // The cap counts characters, not bytes: 7 + 251 + one "é" is 259 characters although it is 260
  // bytes.
  EXPECT_EQ(ProposedHotKeyFileName(std::string(251, 'a') + "éé"),
            "HotKey_" + std::string(251, 'a') + "é");
}

TEST(HotkeyPage, LoadWritesTheFileToTheFrame) {
  TempFolder dir;
  ZoneArray zones{};
  ComboArray combos{};
  // Only zones 0 to 7 are filled, so the file holds zeros for zones 8 to 49.
  for (int n = 0; n < 8; ++n) {
    zones[static_cast<std::size_t>(n)] = {1, static_cast<std::uint16_t>(10 * n), 2, 3, 4};
    combos[static_cast<std::size_t>(n)].keys[0] = KeyFromRow(15 + n);
  }
  std::string error;
  const std::string path = dir.File("HotKey.ini");
  ASSERT_TRUE(SaveHotKeyFile(path, 1, zones, combos, error));

  Rig rig;
  rig.frame.EnableZones(50);
  rig.host.openPath = path;
  // Cleared so that only the requests sent by OnLoad are counted.
  rig.fx.transport->ClearWritten();
  rig.page.OnLoad();
  EXPECT_TRUE(rig.host.messages.empty());
  for (int n = 0; n < kZoneCount; ++n) {
    const auto i = static_cast<std::size_t>(n);
    EXPECT_EQ(rig.frame.GetZone(n).rect, zones[i]) << n;
    EXPECT_EQ(rig.frame.GetZone(n).keys[0], n < 8 ? 15 + n : 0) << n;
  }
  // The lock is turned off before the writes and restored to the file's 1 after them; the store
  // uses 1, the after-writes value of StoreZoneTable.
  EXPECT_EQ(rig.frame.locks, (std::vector<int>{0, 1}));
  EXPECT_EQ(rig.frame.stores, (std::vector<int>{1}));
  // Lock off, then zone and keys of each zone in turn, the store, the lock: then the refresh.
  const std::vector<Report> sent = HotkeyRequests(rig.fx.transport->Written());
  ASSERT_GE(sent.size(), 103u);
  EXPECT_EQ(sent[0][2], 0x06);
  EXPECT_EQ(sent[1][2], 0x00);
  EXPECT_EQ(sent[2][2], 0x09);
  // The request at 1 + 2n is zone n's WriteZone (0x00) and the one after it is WriteKeys (0x09).
  // Zone 49's WriteZone is at 99, so the store is at 101 and the lock at 102.
  EXPECT_EQ(sent[99][2], 0x00);
  EXPECT_EQ(sent[99][6], 49);
  EXPECT_EQ(sent[101][2], 0x03);
  EXPECT_EQ(sent[102][2], 0x06);
  // After the writes the page refreshes from the frame and counts the 8 enabled zones.
  EXPECT_EQ(rig.page.State().left, 8) << "refreshed: 8 zones";
  EXPECT_EQ(rig.page.State().lock, 1);
}

TEST(HotkeyPage, LoadRefusesWhatIsNotAHotKeyFile) {
  TempFolder dir;
  Rig rig;
  rig.frame.EnableZones(10);
  // A file that is not a HotKey file is reported and nothing is sent; zone 9 stays enabled.
  rig.host.openPath = dir.Write("FirmCfg_IR.ini", "[FirmCfg]\nXLamp=120\n");
  rig.fx.transport->ClearWritten();
  rig.page.OnLoad();
  ASSERT_EQ(rig.host.messages.size(), 1u);
  EXPECT_NE(rig.host.messages[0].find("not a HotKey file"), std::string::npos);
  EXPECT_TRUE(HotkeyRequests(rig.fx.transport->Written()).empty()) << "nothing sent";
  EXPECT_EQ(rig.frame.GetZone(9).rect.enable, 1);

  rig.host.messages.clear();
  // A cancelled open dialog gives no message and sends nothing.
  rig.host.openPath = std::nullopt;
  rig.page.OnLoad();
  EXPECT_TRUE(rig.host.messages.empty());
  EXPECT_TRUE(HotkeyRequests(rig.fx.transport->Written()).empty());
}

TEST(HotkeyPage, EditedCombinationsGoBackToTheFrame) {
  Rig rig;
  rig.frame.EnableZones(34);
  rig.page.RefreshFromFrame();
  int seenLeft = -1;
  // The box receives the page's left count, 17 for 34 zones; its result changes only zone 3.
  rig.host.edit = [&](int left, int, const ComboArray& combos) {
    seenLeft = left;
    ComboArray edited = combos;
    edited[3].keys[0] = KeyFromRow(1);
    edited[3].keys[1] = KeyFromRow(17);
    return std::optional<ComboArray>(edited);
  };
  rig.fx.transport->ClearWritten();
  rig.page.OnEditCombos();
  EXPECT_EQ(seenLeft, 17);
  // Zone 3's keys hold its two index/code pairs, 1/0x01 and 17/0x06, then zeros.
  EXPECT_EQ(rig.frame.GetZone(3).keys, (std::array<std::uint8_t, 8>{1, 0x01, 17, 0x06}));
  EXPECT_EQ(rig.frame.GetZone(4).keys[0], 15 + 4) << "the others written back as they were";
  // Each zone is written back and a single store follows.
  EXPECT_EQ(rig.frame.stores, (std::vector<int>{1}));

  // On Cancel, OnEditCombos still reads the zones before opening the box, but writes nothing.
  rig.host.edit = [](int, int, const ComboArray&) { return std::optional<ComboArray>(); };
  rig.fx.transport->ClearWritten();
  rig.page.OnEditCombos();
  for (const Report& r : HotkeyRequests(rig.fx.transport->Written())) {
    EXPECT_EQ(r[2], 0x01) << "Cancel sends nothing but the reads";
  }
}

TEST(HotkeyPage, EditingAFrameThatStopsAnsweringOpensNoBox) {
  Rig rig;
  rig.frame.EnableZones(50);
  bool opened = false;
  rig.host.edit = [&](int, int, const ComboArray& c) {
    opened = true;
    return std::optional<ComboArray>(c);
  };
  // Reads fail at zone 3, so the box never opens and one message is shown.
  rig.frame.unplugWhen = [](const Report& q) { return q[1] == 0xAB && q[2] == 0x01 && q[5] == 3; };
  rig.page.OnEditCombos();
  EXPECT_FALSE(opened);
  EXPECT_EQ(rig.host.messages.size(), 1u);
}

}  // namespace
}  // namespace ostrel
