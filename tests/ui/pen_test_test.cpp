// The pen-box page on the virtual frame: six light pencils before any report, the frame's
// reports repainting the slots on screen, and reports taken over while the page is hidden.
#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <memory>

#include "support/virtual_rig.h"
#include "ui/diagnostics/CPenTestDlg.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::VirtualRig;
using ostrel::testing::WaitUntil;

// Opens the virtual frame's link before the page is made on its device. It then waits until the
// page is exposed, so that screen grabs hold what the page painted.
struct PenRig {
  VirtualRig frame;
  std::unique_ptr<CPenTestDlg> page;

  PenRig() {
    EXPECT_TRUE(frame.link->FindAndOpen());
    page = std::make_unique<CPenTestDlg>(frame.device.get(), nullptr);
    page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  ~PenRig() {
    // The page is destroyed before the link it reads from is shut down.
    page.reset();
    frame.link->Shutdown();
  }

  // What the window system shows of the page, not a fresh paint.
  QImage OnScreen() const {
    // Both this grab and `Pencil` are converted to RGB32, so slots and pencils are compared in one
    // format.
    return page->screen()
        ->grabWindow(page->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // Slot `k` is the `kPencilSize` square at `kPenBoxSpots[k]`.
  static QImage Slot(const QImage& image, int k) {
    const PenBoxSpot& at = kPenBoxSpots[static_cast<std::size_t>(k)];
    return image.copy(at.x, at.y, kPencilSize, kPencilSize);
  }
  static QImage Pencil(int picture) {
    return CPenTestDlg::PencilPicture(picture).convertToFormat(QImage::Format_RGB32);
  }
  // True only if all `kPenBoxSlots` slots match their expected pictures.
  bool Shows(const std::array<int, kPenBoxSlots>& pictures) const {
    const QImage image = OnScreen();
    for (int k = 0; k < kPenBoxSlots; ++k) {
      if (Slot(image, k) != Pencil(pictures[static_cast<std::size_t>(k)])) return false;
    }
    return true;
  }
};

constexpr int L = kPencilLightPicture;
constexpr int D = kPencilDarkPicture;

TEST(PenTestPage, BeforeAnyReportSixLightPencils) {
  PenRig rig;
  ASSERT_NE(PenRig::Pencil(L), PenRig::Pencil(D));
  EXPECT_TRUE(rig.Shows({L, L, L, L, L, L}));
  const QImage image = rig.OnScreen();
  EXPECT_EQ(image.pixelColor(500, 300), kSeparatorColour);
  EXPECT_EQ(image.pixelColor(500, 295), kSeparatorColour) << "10 pixels wide";
  EXPECT_EQ(image.pixelColor(500, 290), kPageBackground);
  EXPECT_EQ(image.pixelColor(20, 20), kPageBackground);
}

TEST(PenTestPage, ReportsRepaintTheSlots) {
  PenRig rig;
  // Only a report value of 1 shows the light pencil: {1,0,1,2,1,0} gives L,D,L,D,L,D. The stored
  // states are the values plus one, {2,1,2,3,2,1}.
  ASSERT_TRUE(rig.frame.frame->SendPenBox({1, 0, 1, 2, 1, 0}));
  ASSERT_TRUE(WaitUntil([&] { return rig.Shows({L, D, L, D, L, D}); }));
  EXPECT_EQ(rig.page->Page().SlotStates(), (PenBoxStates{2, 1, 2, 3, 2, 1}));

  ASSERT_TRUE(rig.frame.frame->SendPenBox({0, 1, 1, 1, 1, 0}));
  ASSERT_TRUE(WaitUntil([&] { return rig.Shows({D, L, L, L, L, D}); }));
}

TEST(PenTestPage, AHiddenPageTakesReportsOver) {
  PenRig rig;
  // While the page is hidden, the report must still reach the page's state, so the slots are right
  // as soon as it is shown again.
  rig.page->hide();
  ASSERT_TRUE(rig.frame.frame->SendPenBox({0, 0, 0, 1, 1, 1}));
  ASSERT_TRUE(WaitUntil([&] { return rig.page->Page().SlotPicture(0) == D; }));
  rig.page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.page.get()));
  EXPECT_TRUE(WaitUntil([&] { return rig.Shows({D, D, D, L, L, L}); }));
}

}  // namespace
}  // namespace ostrel::ui
