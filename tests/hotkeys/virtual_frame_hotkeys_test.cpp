// The hotkey operations against the built-in virtual frame, which has no hotkey table yet.
#include <gtest/gtest.h>

#include "hotkeys/frame_ops.h"
#include "hotkeys/hotkey_page.h"
#include "link/errors.h"
#include "support/virtual_rig.h"

namespace ostrel {
namespace {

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

}  // namespace
}  // namespace ostrel
