// The pen-box page's slots from the frame's reports: decoding through the link, the pictures,
// the last of several reports per tick, and a handler that outlives its page.
#include "diagnostics/pen_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>

#include "support/link_fixture.h"

namespace ostrel {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Short names keep the expected pictures in the table below aligned with their slots.
constexpr int L = kPencilLightPicture;
constexpr int D = kPencilDarkPicture;

// The three header bytes mark the pen-box report (changing byte 2 makes it another report), and
// the six slot bytes start at index 5.
Report PenBoxReport(std::initializer_list<std::uint8_t> slots) {
  Report r{};
  r[0] = 0xFD;
  r[1] = 0xAC;
  r[2] = 0x00;
  std::size_t at = 5;
  for (std::uint8_t s : slots) r[at++] = s;
  return r;
}

// Before any report, Tick has nothing to repaint and every slot shows the light picture with state
// 0.
TEST(PenBoxPage, NoReportShowsSixLightPencils) {
  PenBoxPage page;
  EXPECT_FALSE(page.Tick());
  EXPECT_THAT(page.SlotPictures(), Each(L));
  EXPECT_THAT(page.SlotStates(), Each(0));
}

TEST(PenBoxPage, ReportsDecodeIntoSlotPictures) {
  struct Case {
    std::initializer_list<std::uint8_t> bytes;
    std::array<int, 6> states;
    std::array<int, 6> pictures;
  };
  // Each state is its byte plus one (0xFF gives 256, 0x80 gives 129), and a slot is light only at
  // state 2, which is byte 1.
  const Case cases[] = {
      {{1, 0, 1, 2, 1, 0}, {2, 1, 2, 3, 2, 1}, {L, D, L, D, L, D}},
      {{1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {L, L, L, L, L, L}},
      {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, {D, D, D, D, D, D}},
      {{0xFF, 1, 0x80, 1, 3, 1}, {256, 2, 129, 2, 4, 2}, {D, L, D, L, D, L}},
  };
  testing::LinkFixture rig;
  PenBoxPage page;
  page.Install(*rig.link);
  for (const Case& c : cases) {
    rig.link->DispatchReport(PenBoxReport(c.bytes));
    ASSERT_TRUE(page.Tick());
    EXPECT_THAT(page.SlotStates(), ElementsAreArray(c.states));
    EXPECT_THAT(page.SlotPictures(), ElementsAreArray(c.pictures));
    // Tick is true once per report and then false until another report arrives.
    EXPECT_FALSE(page.Tick()) << "one repaint per report";
  }
}

TEST(PenBoxPage, OnlyTheLastReportOfATickIsShown) {
  testing::LinkFixture rig;
  PenBoxPage page;
  page.Install(*rig.link);
  // Both reports arrive before one Tick, so the first is overwritten and only the second is shown.
  rig.link->DispatchReport(PenBoxReport({0, 0, 0, 0, 0, 0}));
  rig.link->DispatchReport(PenBoxReport({1, 1, 0, 0, 1, 1}));
  ASSERT_TRUE(page.Tick());
  EXPECT_THAT(page.SlotPictures(), ElementsAre(L, L, D, D, L, L));
}

TEST(PenBoxPage, OtherReportsLeaveTheSlotsAlone) {
  testing::LinkFixture rig;
  PenBoxPage page;
  page.Install(*rig.link);
  Report other = PenBoxReport({0, 0, 0, 0, 0, 0});
  other[2] = 0x01;  // not the pen-box report
  rig.link->DispatchReport(other);
  EXPECT_FALSE(page.Tick());
  EXPECT_THAT(page.SlotPictures(), Each(L));
}

// The first page's handler stays installed after the page is gone, and reports it handles must not
// touch the freed page.
TEST(PenBoxPage, TheHandlerOutlivesItsPage) {
  testing::LinkFixture rig;
  {
    PenBoxPage page;
    page.Install(*rig.link);
  }
  // The handler stays installed after the page has gone; it must not reach into it.
  rig.link->DispatchReport(PenBoxReport({0, 1, 0, 1, 0, 1}));

  PenBoxPage next;
  next.Install(*rig.link);
  rig.link->DispatchReport(PenBoxReport({1, 0, 1, 0, 1, 0}));
  ASSERT_TRUE(next.Tick());
  // The new page shows only the report sent after it was installed.
  EXPECT_THAT(next.SlotPictures(), ElementsAre(L, D, L, D, L, D));
}

}  // namespace
}  // namespace ostrel
