// The main window's page switching, buttons and hotkeys as lists of actions.
#include "shell/main_window_model.h"

#include <gtest/gtest.h>

#include <ostream>

#include "link/commands.h"
#include "support/link_fixture.h"

namespace ostrel {

// Lets gtest print ShellAction values as integers in failure messages. It sits in namespace ostrel
// so argument-dependent lookup finds it for the enum.
std::ostream& operator<<(std::ostream& os, ShellAction a) {
  return os << static_cast<int>(a);
}

namespace {

using A = ShellAction;

// ShowPage(1), (3), (4), (9) from another page: stop the test, mark the button, put the
// device check view away.
const ShellEffects kLeaveForPage = {A::kControlPanelStop, A::kRepaintPageButtons,
                                    A::kDeviceCheckHide, A::kDeviceCheckStop};
// Going home runs the home detection again, stops the control panel and repaints the buttons.
// Unlike kLeaveForPage, it leaves the device-check view alone.
const ShellEffects kBackHome = {A::kHomeDetect, A::kControlPanelStop, A::kRepaintPageButtons};

// Appends b after a copy of a. Effects are compared as ordered lists, so the order of the two
// parts matters.
ShellEffects Then(ShellEffects a, const ShellEffects& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A model that has been moved to `page` (from the home page).
MainWindowModel At(int page, CTouchDevice* device = nullptr) {
  // The model starts on the home page, so At(0) calls ShowPage(0), which has no effect (see the
  // first test).
  MainWindowModel m(device);
  m.ShowPage(page);
  return m;
}

TEST(MainWindowModel, StartsOnTheHomePage) {
  MainWindowModel m(nullptr);
  EXPECT_EQ(m.CurrentPage(), kPageHome);
  EXPECT_EQ(m.VisibleGroup(), PageGroup::kHome);
  EXPECT_EQ(m.PressedButton(), kButtonHome);
  EXPECT_EQ(m.StatusPicture(), kStatusDisconnectedPicture);
  // Showing the current page again yields no effects, so the detection that kBackHome carries is
  // not repeated.
  EXPECT_TRUE(m.ShowPage(kPageHome).empty()) << "already there: no second detection";
}

// Effects depend only on whether the target is home or one of pages 1, 3, 4 and 9. A number that
// is unknown or already current yields no effects and keeps the visible group and pressed button,
// yet CurrentPage still takes the new number.
TEST(MainWindowModel, ShowPage) {
  struct Case {
    int from;
    int page;
    ShellEffects effects;
    PageGroup visible;
    int pressed;
  };
  const Case cases[] = {
      {0, 1, kLeaveForPage, PageGroup::kBarChart, kButtonBarChart},
      {0, 3, kLeaveForPage, PageGroup::kPenBox, kButtonPenBox},
      {0, 4, kLeaveForPage, PageGroup::kAdvanced, kButtonAdvanced},
      {0, 9, kLeaveForPage, PageGroup::kHotkeys, kButtonHotkeys},
      {1, 0, kBackHome, PageGroup::kHome, kButtonHome},
      {9, 0, kBackHome, PageGroup::kHome, kButtonHome},
      {4, 3, kLeaveForPage, PageGroup::kPenBox, kButtonPenBox},
      {3, 1, kLeaveForPage, PageGroup::kBarChart, kButtonBarChart},
      // Unknown numbers only become the current number.
      {0, 2, {}, PageGroup::kHome, kButtonHome},
      {1, 7, {}, PageGroup::kBarChart, kButtonBarChart},
      {4, -1, {}, PageGroup::kAdvanced, kButtonAdvanced},
      {1, 1, {}, PageGroup::kBarChart, kButtonBarChart},
  };
  for (const Case& c : cases) {
    MainWindowModel m = At(c.from);
    EXPECT_EQ(m.ShowPage(c.page), c.effects) << c.from << " -> " << c.page;
    EXPECT_EQ(m.CurrentPage(), c.page);
    EXPECT_EQ(m.VisibleGroup(), c.visible) << c.from << " -> " << c.page;
    EXPECT_EQ(m.PressedButton(), c.pressed) << c.from << " -> " << c.page;
  }
}

// After ShowPage(7) the stored number is 7, so asking for page 1 again runs the full switch even
// though page 1's group never left the screen. The same holds for 5 followed by home.
TEST(MainWindowModel, AnUnknownPageNumberLetsTheNextSwitchRunInFull) {
  MainWindowModel m = At(kPageBarChart);
  m.ShowPage(7);
  EXPECT_EQ(m.ShowPage(kPageBarChart), kLeaveForPage)
      << "the number differs, so the bar-chart page is shown again and its test stopped";
  m.ShowPage(5);
  EXPECT_EQ(m.ShowPage(kPageHome), kBackHome);
}

// Page buttons give the same effects as ShowPage. The hotkey button prepends kHotkeyPageRefresh,
// even when page 9 is already shown. Close stops both workers before ending the dialog. The link
// button and an unknown id do nothing, and no button other than a page button moves the page.
TEST(MainWindowModel, Buttons) {
  struct Case {
    int from;
    int control;
    ShellEffects effects;
    int pageAfter;
  };
  const Case cases[] = {
      {0, kButtonBarChart, kLeaveForPage, 1},
      {0, kButtonPenBox, kLeaveForPage, 3},
      {0, kButtonAdvanced, kLeaveForPage, 4},
      {0, kButtonHotkeys, Then({A::kHotkeyPageRefresh}, kLeaveForPage), 9},
      {3, kButtonHome, kBackHome, 0},
      // The button of the page shown does nothing.
      {0, kButtonHome, {}, 0},
      {1, kButtonBarChart, {}, 1},
      {4, kButtonAdvanced, {}, 4},
      // The hotkey button reads the frame's zones first, every time.
      {9, kButtonHotkeys, {A::kHotkeyPageRefresh}, 9},
      {1, kButtonMinimise, {A::kMinimise}, 1},
      {1, kButtonAbout, {A::kShowAbout}, 1},
      {1, kButtonLink, {}, 1},
      {1, kButtonClose, {A::kStopBarChartWorker, A::kStopDeviceCheckWorker, A::kEndDialog}, 1},
      {1, 4242, {}, 1},
  };
  for (const Case& c : cases) {
    MainWindowModel m = At(c.from);
    EXPECT_EQ(m.OnButton(c.control), c.effects) << "page " << c.from << ", button " << c.control;
    EXPECT_EQ(m.CurrentPage(), c.pageAfter) << "page " << c.from << ", button " << c.control;
  }
}

// For each case HotkeyShowsAnotherPage must predict whether OnHotkey will change the visible
// group, and asking must not change the group itself.
TEST(MainWindowModel, Hotkeys) {
  struct Case {
    int from;
    int id;
    ShellEffects effects;
    PageGroup visibleAfter;
  };
  // Update hotkeys first leave for the advanced page and show its firmware-update sub-page, then
  // append their own action.
  const ShellEffects toUpdate = Then(kLeaveForPage, {A::kAdvancedShowFirmwareUpdate});
  const Case cases[] = {
      // Bar-chart group: the control panel first when it is hidden.
      {4, 1025, Then(kLeaveForPage, {A::kControlPanelStart}), PageGroup::kBarChart},
      {0, 1025, Then(kLeaveForPage, {A::kControlPanelStart}), PageGroup::kBarChart},
      {1, 1025, {A::kControlPanelStart}, PageGroup::kBarChart},
      {1, 1026, {A::kBarChartInitPower}, PageGroup::kBarChart},
      {9, 1026, Then(kLeaveForPage, {A::kBarChartInitPower}), PageGroup::kBarChart},
      {1, 1027, {A::kDeviceCheckStop, A::kControlPanelDraw}, PageGroup::kBarChart},
      {3, 1028, Then(kLeaveForPage, {A::kControlPanelStop}), PageGroup::kBarChart},
      {1, 1029, {A::kControlPanelToggleTouchEn}, PageGroup::kBarChart},
      {1, 1030, {A::kSendOnOffToggle}, PageGroup::kBarChart},
      {0, 1030, Then(kLeaveForPage, {A::kSendOnOffToggle}), PageGroup::kBarChart},
      {1, 1031, {A::kBarChartToggleSmoothing}, PageGroup::kBarChart},
      // Update group: the advanced page and its firmware-update sub-page first.
      {0, 1045, Then(toUpdate, {A::kUpdateStart}), PageGroup::kAdvanced},
      {1, 1046, Then(toUpdate, {A::kUpdateBrowse}), PageGroup::kAdvanced},
      // On the advanced page the update sub-page is still brought up, from any sub-page.
      {4, 1045, {A::kAdvancedShowFirmwareUpdate, A::kUpdateStart}, PageGroup::kAdvanced},
      {4, 1046, {A::kAdvancedShowFirmwareUpdate, A::kUpdateBrowse}, PageGroup::kAdvanced},
      // Page hotkeys.
      {0, 1055, kLeaveForPage, PageGroup::kPenBox},
      {3, 1055, {}, PageGroup::kPenBox},
      {4, 1056, kBackHome, PageGroup::kHome},
      {0, 1056, {}, PageGroup::kHome},
      // Not a window hotkey.
      {0, kAltF4HotkeyId, {}, PageGroup::kHome},
      {0, 1024, {}, PageGroup::kHome},
  };
  for (const Case& c : cases) {
    MainWindowModel m = At(c.from);
    const PageGroup before = m.VisibleGroup();
    // The prediction is compared with the group change that the case's expected visibleAfter
    // implies.
    EXPECT_EQ(m.HotkeyShowsAnotherPage(c.id), before != c.visibleAfter)
        << "page " << c.from << ", hotkey " << c.id;
    EXPECT_EQ(m.VisibleGroup(), before) << "asking changes nothing";
    EXPECT_EQ(m.OnHotkey(c.id), c.effects) << "page " << c.from << ", hotkey " << c.id;
    EXPECT_EQ(m.VisibleGroup(), c.visibleAfter) << "page " << c.from << ", hotkey " << c.id;
  }
}

// Hotkey 1025 decides by the visible group, not the page number. After ShowPage(7) from page 1 the
// bar-chart group is still shown, so no page switch is prepended.
TEST(MainWindowModel, BarChartGroupFollowsVisibilityNotThePageNumber) {
  MainWindowModel m = At(kPageBarChart);
  m.ShowPage(7);
  EXPECT_EQ(m.OnHotkey(1025), ShellEffects{A::kControlPanelStart})
      << "the control panel is still visible";
}

TEST(MainWindowModel, AltChordsRunTheirHotkeys) {
  // Every Alt-only entry of kMainWindowHotkeys must give the same effects and the same resulting
  // page whether it is sent as a chord or by id, checked from pages 0, 1 and 4.
  for (const HotkeyEntry& e : kMainWindowHotkeys) {
    if (e.modifiers != kModAlt) continue;
    for (int from : {0, 1, 4}) {
      MainWindowModel byChord = At(from);
      MainWindowModel byHotkey = At(from);
      EXPECT_EQ(byChord.SendAltChord(e.key), byHotkey.OnHotkey(e.id)) << e.key << " on " << from;
      EXPECT_EQ(byChord.CurrentPage(), byHotkey.CurrentPage()) << e.key << " on " << from;
    }
  }
  MainWindowModel m(nullptr);
  // Lower-case 'd' gives the same effects as the 'D' chord used in the next test.
  EXPECT_EQ(m.SendAltChord('d'), Then(kLeaveForPage, {A::kControlPanelStart}));
  // None of these keys is bound as an Alt chord, so each leaves a fresh model on the home page
  // with no effects.
  for (char none : {'H', 'B', '4', '\0'}) {
    MainWindowModel fresh(nullptr);
    EXPECT_TRUE(fresh.SendAltChord(none).empty()) << "Alt+" << none;
    EXPECT_EQ(fresh.CurrentPage(), kPageHome);
  }
}

// The three chords must run in this order. Each one starts from the page the previous chord left,
// ending back home with the home button pressed.
TEST(MainWindowModel, HandOversOfThePages) {
  // The home page's hardware check, then the update page's automatic mode and its return.
  MainWindowModel m(nullptr);
  EXPECT_EQ(m.SendAltChord('D'), Then(kLeaveForPage, {A::kControlPanelStart}));
  EXPECT_EQ(m.SendAltChord('X'),
            Then(Then(kLeaveForPage, {A::kAdvancedShowFirmwareUpdate}), {A::kUpdateStart}));
  EXPECT_EQ(m.SendAltChord('Q'), kBackHome);
  EXPECT_EQ(m.PressedButton(), kButtonHome);
}

TEST(MainWindowModel, AltWSendsTheOnOffToggleAfterThePageSwitch) {
  // The toggle's state lives outside the model, so it is reset before and after the test and other
  // tests see the same start.
  ResetOnOffToggle();
  testing::LinkFixture fx;
  fx.Respond([](const Report& r) { return std::vector<Report>{testing::DoneReply(r)}; });
  MainWindowModel m(fx.device.get());
  // Drops whatever was written while the model was being set up, so only the toggle reports are
  // counted below.
  fx.transport->ClearWritten();

  // From the home page the hotkey's group rule switches pages first; the toggle goes out when
  // the window runs its action, after the switch.
  EXPECT_EQ(m.OnHotkey(1030), Then(kLeaveForPage, {A::kSendOnOffToggle}));
  EXPECT_TRUE(fx.transport->Written().empty()) << "nothing is sent before the page switch";
  // OnHotkey and SendAltChord only return kSendOnOffToggle. Each report is written by this
  // explicit call, so three calls give three reports.
  m.SendOnOffToggle();
  EXPECT_EQ(m.SendAltChord('W'), ShellEffects{A::kSendOnOffToggle});
  m.SendOnOffToggle();
  m.SendOnOffToggle();
  const std::vector<Report> written = fx.transport->Written();
  ASSERT_EQ(written.size(), 3u);
  const int expected[] = {1, 0, 1};
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i][0], 0xFD);
    EXPECT_EQ(written[i][1], 0xA5);
    EXPECT_EQ(written[i][2], 0x03);
    // Byte 5 alternates from 1: 1, 0, 1 across the three presses.
    EXPECT_EQ(written[i][5], expected[i]) << "press " << i;
  }
  ResetOnOffToggle();
}

TEST(MainWindowModel, AltWWithoutAFrameStillToggles) {
  // Without a frame the first send fails and writes nothing, but the toggle still flips. Once a
  // frame is added, the next report carries 0. A model built with no device writes nothing, so the
  // count stays at 1.
  ResetOnOffToggle();
  testing::LinkFixture fx(/*withFrame=*/false);
  MainWindowModel m(fx.device.get());
  m.SendOnOffToggle();
  EXPECT_TRUE(fx.transport->Written().empty()) << "a failed send is ignored";

  fx.transport->AddDevice(testing::FrameEntry());
  fx.Respond([](const Report& r) { return std::vector<Report>{testing::DoneReply(r)}; });
  m.SendOnOffToggle();
  const std::vector<Report> written = fx.transport->Written();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0][5], 0) << "the unsent first press still moved the toggle";

  MainWindowModel frameless(nullptr);
  frameless.SendOnOffToggle();  // a window without a frame sends nothing
  EXPECT_EQ(fx.transport->Written().size(), 1u);
  ResetOnOffToggle();
}

// Both a nonzero and a zero value repaint the icon, and the picture follows the connection state.
TEST(MainWindowModel, ConnectionChangedRepaintsTheStatusIcon) {
  MainWindowModel m(nullptr);
  EXPECT_EQ(m.ConnectionChanged(1), ShellEffects{A::kRepaintStatusIcon});
  EXPECT_TRUE(m.Connected());
  EXPECT_EQ(m.StatusPicture(), kStatusConnectedPicture);
  EXPECT_EQ(m.ConnectionChanged(0), ShellEffects{A::kRepaintStatusIcon});
  EXPECT_EQ(m.StatusPicture(), kStatusDisconnectedPicture);
}

}  // namespace
}  // namespace ostrel
