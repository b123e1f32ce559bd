// The hotkeys end to end on the built-in virtual frame: fingers touch the ends of the zone
// columns where the position calibration draws them on the screen, the zones it computes are
// written to the frame, and a finger in a zone then fires that zone's hotkey on the page.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_page.h"
#include "hotkeys/key_table.h"
#include "hotkeys/temp_folder.h"
#include "hotkeys/zone_calibration.h"
#include "link/errors.h"
#include "support/screen_fingers.h"
#include "support/virtual_rig.h"
#include "virtualframe/virtual_transport.h"

namespace ostrel {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct CalHost : ZoneCalibrationHost {
  void ShowView() override {}
  void HideView() override {}
  void RepaintBands(bool, bool) override {}
  void ShowMessage(const std::string&) override {}
};

// The page's window: counts the repaints of the preview (a fired hotkey asks for one) and hands
// "定位" to the calibration, as the desktop tool does.
struct PageHost : HotkeyPageHost {
  explicit PageHost(ZoneCalibration& c) : cal(c) {}
  void PushControls() override {}
  void RepaintPreview() override { ++repaints; }
  void ShowFieldMessage(int, const std::string& text) override { messages.push_back(text); }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> AskSavePath(const std::string&) override { return savePath; }
  std::optional<std::string> AskOpenPath() override { return openPath; }
  std::optional<ComboArray> EditCombos(int, int, const ComboArray& combos) override {
    if (!edit) return {};
    ComboArray edited = combos;
    edit(edited);
    return edited;
  }
  void StartCalibration(int lock, int right, int left, int gapMm) override {
    started = cal.StartZoneCalibration(lock, right, left, gapMm);
  }

  ZoneCalibration& cal;
  std::atomic<int> repaints{0};
  std::vector<std::string> messages;
  std::function<void(ComboArray&)> edit;
  std::optional<std::string> savePath;
  std::optional<std::string> openPath;
  int started = -1;
};

vf::FrameProfile Oriented(const std::string& base, int rotation, int reverse) {
  vf::FrameProfile p = testing::NamedProfile(base);
  p.rotation = static_cast<std::uint8_t>(rotation);
  p.reverse = static_cast<std::uint8_t>(reverse);
  return p;
}

struct Rig {
  std::shared_ptr<vf::VirtualFrame> frame;
  std::unique_ptr<CHidLink> link;
  std::unique_ptr<CTouchDevice> device;
  CalHost calHost;
  std::unique_ptr<ZoneCalibration> cal;
  std::unique_ptr<PageHost> host;
  std::unique_ptr<HotkeyPage> page;

  explicit Rig(const vf::FrameProfile& profile) {
    vf::FrameOptions options = testing::QuickFrameOptions();
    options.manualTouchClock = true;
    frame = std::make_shared<vf::VirtualFrame>(profile, options);
    link = std::make_unique<CHidLink>(
        testing::TestLinkOptions(std::make_shared<vf::VirtualTransport>(frame)));
    device = std::make_unique<CTouchDevice>(*link);
    cal = std::make_unique<ZoneCalibration>(*device, calHost, kW, kH);
    host = std::make_unique<PageHost>(*cal);
    page = std::make_unique<HotkeyPage>(*device, *host);
    page->Initialise();
  }
  ~Rig() { link->Shutdown(); }

  vf::GlassPoint AtPixel(double px, double py) const {
    return testing::GlassAtPixel(*frame, px, py, kW, kH);
  }

  void Tap(double px, double py) {
    const std::optional<int> id = frame->PutFinger(AtPixel(px, py));
    ASSERT_TRUE(id) << px << ", " << py;
    frame->AdvanceTouchClock(std::chrono::milliseconds(30));
    frame->LiftFinger(*id);
    frame->AdvanceTouchClock(std::chrono::milliseconds(20));
  }

  // "定位" with the counts and the gap, then a finger on each of the four points the view
  // draws, and the view's timer.
  void Calibrate(int left, int right, int gapMm) {
    page->OnLocate({std::to_string(left), std::to_string(right), std::to_string(gapMm), false});
    ASSERT_EQ(host->started, kOk);
    const ZoneCalibrationPicture pic = DrawZoneCalibration(cal->View(), kW);
    ASSERT_EQ(pic.dots.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      const ZoneCalState before = cal->View().state;
      Tap(pic.dots[i].cx, pic.dots[i].cy);
      ASSERT_TRUE(WaitFor([&] { return cal->View().state != before; })) << "touch " << i;
    }
    ASSERT_EQ(cal->View().state, ZoneCalState::kReady);
    cal->OnTimer1();
    ASSERT_EQ(cal->View().state, ZoneCalState::kIdle);
    ASSERT_FALSE(cal->View().visible);
  }

  // Everything the frame sent before now has been dispatched: its reply comes after them.
  void Settle() {
    int lock = 0;
    ReadLock(*device, lock);
  }

  // The zone a tap at (px, py) fires on the page, or nullopt when none fires.
  std::optional<int> Fired(double px, double py) {
    const int before = host->repaints;
    Tap(px, py);
    Settle();
    if (host->repaints == before) return std::nullopt;
    return page->SelectedZone();
  }

  // The middle of row `i` of a column of `n` zones as the calibration view draws it.
  static double RowMiddle(int i, int n) {
    const int h = (kH - (5 * n + 155)) / n;
    return 80 + i * (h + 5) + h / 2.0;
  }
};

struct QuietHost : HotkeyPageHost {
  void PushControls() override {}
  void RepaintPreview() override {}
  void ShowFieldMessage(int, const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  std::optional<std::string> AskSavePath(const std::string&) override { return {}; }
  std::optional<std::string> AskOpenPath() override { return {}; }
  std::optional<ComboArray> EditCombos(int, int, const ComboArray&) override { return {}; }
  void StartCalibration(int, int, int, int) override {}
};

TEST(VirtualFrameHotkeys, RequestsAreAnsweredNotMistakenForReports) {
  testing::VirtualRig rig;
  HotKeyZone zone{1, 1, 1, 1, 1};
  KeyCombo combo;
  EXPECT_EQ(ReadZone(*rig.device, 0, zone, combo), kOk);
  EXPECT_EQ(zone, HotKeyZone{});
  int lock = 1;
  EXPECT_EQ(ReadLock(*rig.device, lock), kOk);
  EXPECT_EQ(lock, 0);

  QuietHost host;
  HotkeyPage page(*rig.device, host);
  page.Initialise();
  EXPECT_EQ(page.State().left, 17);
  EXPECT_EQ(page.SelectedZone(), kNoZone) << "an answer is no fired hotkey";
  EXPECT_EQ(rig.link->Counters().drops, 0u);
  rig.link->Shutdown();
}

// The whole way on the default frame (firmware 4401, turned by 90°): placed by touch, keys
// given in the slot box, and a finger in a zone shows its keys on the page.
TEST(VirtualFrameHotkeys, PlacedByTouchThenFiredByAFinger) {
  Rig rig(testing::NamedProfile("4401"));
  EXPECT_EQ(rig.page->State().left, 17) << "an empty table shows the default counts";
  rig.Calibrate(11, 11, 10);
  rig.page->RefreshFromFrame();
  EXPECT_EQ(rig.page->State().left, 11) << "the page counts the zones the frame now holds";

  rig.host->edit = [](ComboArray& combos) {
    combos[2].keys[0] = {1, 0x01, ""};   // Ctrl
    combos[2].keys[1] = {17, 0x06, ""};  // C
  };
  rig.page->OnEditCombos();

  EXPECT_EQ(rig.Fired(50, Rig::RowMiddle(2, 11)), 2);
  EXPECT_EQ(ComboText(rig.page->FiredCombo()), "Ctrl + C");
  const HotkeyPreview preview = rig.page->Preview();
  ASSERT_TRUE(preview.firedText);
  EXPECT_EQ(preview.firedText->text, " [Ctrl + C] ");
  ASSERT_TRUE(preview.fired);
  EXPECT_EQ(*preview.fired, preview.left[2]);

  EXPECT_EQ(rig.Fired(kW / 2, Rig::RowMiddle(2, 11)), std::nullopt) << "the screen's middle";
  EXPECT_TRUE(rig.host->messages.empty());

  // What was placed and keyed survives a restart of the frame (once the link has found the
  // frame again, as the home page does on its arrival).
  rig.frame->Unplug();
  rig.frame->Replug();
  ASSERT_TRUE(WaitFor([&] {
    int lock = 0;
    return ReadLock(*rig.device, lock) == kOk;
  }));
  EXPECT_EQ(rig.Fired(kW - 50, Rig::RowMiddle(0, 11)), 11);
  EXPECT_EQ(rig.Fired(50, Rig::RowMiddle(2, 11)), 2);
  EXPECT_EQ(ComboText(rig.page->FiredCombo()), "Ctrl + C");

  // Saved to a file, the table comes back from it into a frame that lost it.
  testing::TempFolder dir;
  rig.host->savePath = dir.File("HotKey_OST-T65A.ini");
  rig.page->OnSave();
  for (int n = 0; n < 22; ++n) ASSERT_EQ(WriteZone(*rig.device, n, HotKeyZone{}), kOk);
  EXPECT_EQ(rig.Fired(50, Rig::RowMiddle(2, 11)), std::nullopt);
  rig.host->openPath = rig.host->savePath;
  rig.page->OnLoad();
  EXPECT_EQ(rig.page->State().left, 11);
  EXPECT_EQ(rig.Fired(50, Rig::RowMiddle(2, 11)), 2);
  EXPECT_EQ(ComboText(rig.page->FiredCombo()), "Ctrl + C");
  EXPECT_TRUE(rig.host->messages.empty());
}

// Every rotation and mirror of the frame, and both unit systems: each zone drawn on the screen
// fires one zone of its column, every zone once. Which numbers a column gets and in which order
// are the calibration's: turned by 180° the left screen edge is the frame's right column, and
// mirrored at 90° or 270° a column is numbered from its bottom.
TEST(VirtualFrameHotkeys, EveryOrientationPlacesTheZonesUnderTheFingers) {
  struct Case {
    const char* base;
    int rotation;
    int reverse;
    bool leftScreenHasFirstNumbers;
    bool numberedTopDown;
  };
  const Case cases[] = {
      {"4401", 0, 0, true, true},  {"4401", 0, 1, true, true},  {"4401", 1, 0, true, true},
      {"4401", 1, 1, true, false}, {"4401", 2, 0, false, true}, {"4401", 2, 1, false, true},
      {"4401", 3, 0, true, true},  {"4401", 3, 1, true, false}, {"4099", 0, 0, true, true},
      {"4099", 1, 0, true, true},  {"4099", 2, 1, false, true},
  };
  constexpr int n = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " rotation " + std::to_string(c.rotation) + " reverse " +
                 std::to_string(c.reverse));
    Rig rig(Oriented(c.base, c.rotation, c.reverse));
    ASSERT_NO_FATAL_FAILURE(rig.Calibrate(n, n, 10));
    for (const bool leftScreen : {true, false}) {
      const int first = leftScreen == c.leftScreenHasFirstNumbers ? 0 : n;
      std::vector<int> expected;
      for (int i = 0; i < n; ++i) expected.push_back(first + (c.numberedTopDown ? i : n - 1 - i));
      std::vector<int> fired;
      for (int i = 0; i < n; ++i) {
        const std::optional<int> zone = rig.Fired(leftScreen ? 50 : kW - 50, Rig::RowMiddle(i, n));
        fired.push_back(zone.value_or(-1));
      }
      EXPECT_EQ(fired, expected) << (leftScreen ? "left" : "right") << " screen edge";
    }
    EXPECT_EQ(rig.Fired(kW / 2, Rig::RowMiddle(1, n)), std::nullopt);
    EXPECT_EQ(rig.Fired(400, Rig::RowMiddle(1, n)), std::nullopt) << "beside the left column";
  }
}

}  // namespace
}  // namespace ostrel
