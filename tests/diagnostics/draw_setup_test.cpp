// The pen record and its set-up box: bounds of the buttons, the grid buttons' dependence on the
// grid box, the colour radios, the texts, what OK changes, and dots mode's remembered width.
#include "diagnostics/draw_setup.h"

#include <gtest/gtest.h>

#include <functional>

namespace ostrel {
namespace {

// A fresh record has width 4, the grid on at size 20 and every colour {240, 64, 30}; the dots
// memory changes only the width.
TEST(PenSetup, StartsAsTheTestOpens) {
  DotsMemory memory;
  const PenSetup fresh = OpeningSetup(memory);
  EXPECT_EQ(fresh.width, 4);
  EXPECT_EQ(fresh.gridOn, 1);
  EXPECT_EQ(fresh.gridSize, 20);
  for (const Rgb& c : fresh.colours) EXPECT_EQ(c, (Rgb{240, 64, 30}));

  memory.dotsMode = true;
  EXPECT_EQ(OpeningSetup(memory).width, 1) << "dots mode still on from the last opening";
}

// Width buttons stay within 1 to 10 and grid buttons within 10 to 100, and grid buttons change
// nothing while the grid box is cleared.
TEST(PenSetupBox, ButtonsStayWithinTheirBounds) {
  struct Case {
    const char* what;
    PenSetup start;
    std::function<void(PenSetupBox&)> press;
    int width;
    int gridSize;
  };
  // Starting records sit at each bound and one has the grid box cleared, so each button is pressed
  // once at its limit.
  PenSetup at10;
  at10.width = 10;
  PenSetup at1;
  at1.width = 1;
  PenSetup grid100;
  grid100.gridSize = 100;
  PenSetup grid10;
  grid10.gridSize = 10;
  PenSetup gridOff;
  gridOff.gridOn = 0;
  const Case cases[] = {
      {"width up", PenSetup{}, [](PenSetupBox& b) { b.WidthUp(); }, 5, 20},
      {"width down", PenSetup{}, [](PenSetupBox& b) { b.WidthDown(); }, 3, 20},
      {"width up at 10", at10, [](PenSetupBox& b) { b.WidthUp(); }, 10, 20},
      {"width down at 1", at1, [](PenSetupBox& b) { b.WidthDown(); }, 1, 20},
      {"grid up", PenSetup{}, [](PenSetupBox& b) { b.GridUp(); }, 4, 21},
      {"grid down", PenSetup{}, [](PenSetupBox& b) { b.GridDown(); }, 4, 19},
      {"grid up at 100", grid100, [](PenSetupBox& b) { b.GridUp(); }, 4, 100},
      {"grid down at 10", grid10, [](PenSetupBox& b) { b.GridDown(); }, 4, 10},
      {"grid up, box cleared", gridOff, [](PenSetupBox& b) { b.GridUp(); }, 4, 20},
      {"grid down, box cleared", gridOff, [](PenSetupBox& b) { b.GridDown(); }, 4, 20},
      {"grid box cleared in the box", PenSetup{},
       [](PenSetupBox& b) {
         // Clearing the grid box inside the box disables the grid buttons just as a record that
         // opens with gridOn 0 does.
         b.SetGridOn(false);
         b.GridUp();
       },
       4, 20},
  };
  // Each case gets a fresh box on its own starting record, so no press carries over into the next
  // case.
  for (const Case& c : cases) {
    PenSetupBox box(c.start);
    c.press(box);
    EXPECT_EQ(box.Setup().width, c.width) << c.what;
    EXPECT_EQ(box.Setup().gridSize, c.gridSize) << c.what;
  }
}

// Radios 0 to 3 pick one of four colours for the first entry only, and the checked radio is found
// from that first colour.
TEST(PenSetupBox, ColourRadios) {
  const Rgb expected[] = {{240, 64, 30}, {92, 193, 24}, {250, 138, 18}, {25, 134, 199}};
  for (int i = 0; i < 4; ++i) {
    PenSetupBox box{PenSetup{}};
    box.ChooseColour(i);
    EXPECT_EQ(box.Setup().colours[0], expected[i]) << i;
    EXPECT_EQ(box.Setup().colours[1], (Rgb{240, 64, 30})) << "only the first colour is used";
    // A box opened on the chosen record checks the radio that made it.
    EXPECT_EQ(PenSetupBox(box.Setup()).CheckedColour(), i) << "the box opens on its radio";
  }
  PenSetupBox box{PenSetup{}};
  // Indices 4 and -1 lie outside the four radios and leave the first colour unchanged.
  box.ChooseColour(4);
  box.ChooseColour(-1);
  EXPECT_EQ(box.Setup().colours[0], (Rgb{240, 64, 30}));

  PenSetup odd;
  odd.colours[0] = {1, 2, 3};
  // A first colour that matches none of the radios leaves no radio checked, an empty optional.
  EXPECT_FALSE(PenSetupBox(odd).CheckedColour().has_value());
}

TEST(PenSetupBox, Texts) {
  PenSetup setup;
  // The width is zero-padded to two digits (4 shows as 04); the grid size is shown as is, three
  // digits at 100.
  EXPECT_EQ(PenSetupBox(setup).WidthText(), "Width( 04 )");
  EXPECT_EQ(PenSetupBox(setup).GridText(), "Grid( 20 )");
  setup.width = 10;
  setup.gridSize = 100;
  EXPECT_EQ(PenSetupBox(setup).WidthText(), "Width( 10 )");
  EXPECT_EQ(PenSetupBox(setup).GridText(), "Grid( 100 )");
}

// AcceptSetup reports a change only for the width, the grid box, the grid size or the first
// colour, the parts the pen uses.
TEST(PenSetup, OkChangesThePenOnlyWhenSomethingUsedChanged) {
  struct Case {
    const char* what;
    std::function<void(PenSetup&)> edit;
    bool changed;
  };
  const Case cases[] = {
      {"nothing", [](PenSetup&) {}, false},
      {"width", [](PenSetup& p) { p.width = 6; }, true},
      {"grid box", [](PenSetup& p) { p.gridOn = 0; }, true},
      {"grid size", [](PenSetup& p) { p.gridSize = 30; }, true},
      {"colour", [](PenSetup& p) { p.colours[0] = kPenBlue; }, true},
      {"an unused colour", [](PenSetup& p) { p.colours[5] = kPenBlue; }, false},
  };
  for (const Case& c : cases) {
    DotsMemory memory;
    memory.dotsMode = true;
    PenSetup setup;
    PenSetup edited = setup;
    c.edit(edited);
    EXPECT_EQ(AcceptSetup(setup, edited, memory), c.changed) << c.what;
    // Even when nothing counted as changed, the record takes the box's copy, so the unused colour
    // reaches it as well.
    EXPECT_EQ(setup, edited) << c.what << ": the record is the box's copy";
    // A counted change turns dots mode off, and an OK with no counted change leaves it on.
    EXPECT_EQ(memory.dotsMode, !c.changed) << c.what;
  }
}

// Trace: OK sets width 7, dots on gives 1 and remembers 7, and dots off gives back 7.
TEST(PenSetup, DotsModeGivesBackTheWidthItFirstSaw) {
  DotsMemory memory;
  PenSetup setup;
  PenSetup edited = setup;
  edited.width = 7;
  ASSERT_TRUE(AcceptSetup(setup, edited, memory));

  ToggleDots(setup, memory);
  EXPECT_TRUE(memory.dotsMode);
  EXPECT_EQ(setup.width, 1);
  ToggleDots(setup, memory);
  EXPECT_FALSE(memory.dotsMode);
  EXPECT_EQ(setup.width, 7);

  edited = setup;
  edited.width = 9;
  ASSERT_TRUE(AcceptSetup(setup, edited, memory));
  // The width is already remembered, so this toggle to 1 keeps 7 in memory rather than the new 9.
  ToggleDots(setup, memory);
  EXPECT_EQ(setup.width, 1);
  ToggleDots(setup, memory);
  EXPECT_EQ(setup.width, 7) << "the width is remembered once, at the first toggle";

  // A later opening keeps the memory: dots mode on opens with width 1 and gives back 7.
  ToggleDots(setup, memory);
  // OpeningSetup reads the memory: dots mode on opens at width 1, and toggling it off restores 7,
  // not the default 4.
  PenSetup reopened = OpeningSetup(memory);
  EXPECT_EQ(reopened.width, 1);
  ToggleDots(reopened, memory);
  EXPECT_EQ(reopened.width, 7);
}

// Turning dots mode on remembers width 4, and an OK that changes only the colour then turns dots
// mode off.
TEST(PenSetup, OkLeavesDotsModeOffEvenWithItsWidth) {
  DotsMemory memory;
  PenSetup setup;
  ToggleDots(setup, memory);
  ASSERT_EQ(setup.width, 1);
  PenSetup edited = setup;
  edited.colours[0] = kPenGreen;
  ASSERT_TRUE(AcceptSetup(setup, edited, memory));
  EXPECT_FALSE(memory.dotsMode);
  EXPECT_EQ(setup.width, 1) << "the box's width stands";
  ToggleDots(setup, memory);
  ToggleDots(setup, memory);
  // Dots on keeps the 4 it first remembered instead of the current 1, so dots off gives back 4.
  EXPECT_EQ(setup.width, 4);
}

}  // namespace
}  // namespace ostrel
