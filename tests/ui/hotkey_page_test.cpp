// The hotkey page, its slot and key boxes and the zone calibration view on a frame with a
// hotkey table: the fields filled from the frame, the buttons' flows reaching the frame and the
// files, the fired zone painted, and the full-screen view's touches written back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "hotkeys/hotkey_file.h"
#include "hotkeys/hotkey_test_frame.h"
#include "hotkeys/key_table.h"
#include "hotkeys/temp_folder.h"
#include "main_window_rig.h"
#include "ui/hotkeys/CHotKeyCalDlg.h"
#include "ui/hotkeys/CHotKeyCodeDlg.h"
#include "ui/hotkeys/CHotKeyConfigDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel::ui {
namespace {

using ostrel::testing::HotkeyTestFrame;
using ostrel::testing::LinkFixture;
using ostrel::testing::TempFolder;
using ostrel::testing::WaitUntil;
using Page = CHotKeySetUpDlg;

struct PageRig {
  LinkFixture fx;
  HotkeyTestFrame frame{fx};
  std::vector<QString> messages;
  std::vector<QString> proposed;
  QString savePath;
  QString openPath;
  std::unique_ptr<Page> page;

  explicit PageRig(int enabledZones = 34, std::function<void(HotkeyTestFrame&)> setUp = {}) {
    frame.EnableZones(enabledZones);
    if (setUp) setUp(frame);
    Page::Prompts prompts;
    prompts.message = [this](const QString& text) { messages.push_back(text); };
    prompts.saveFile = [this](const QString& name) {
      proposed.push_back(name);
      return savePath;
    };
    prompts.openFile = [this] { return openPath; };
    Page::SetPromptsForTests(prompts);
    page = std::make_unique<Page>(*fx.device, nullptr);
    page->show();
    // EXPECT rather than ASSERT, so a window that is never exposed is reported while the rig is
    // still built and torn down.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  // The page goes before the prompts are cleared, and both go before the link is shut down.
  ~PageRig() {
    page.reset();
    Page::SetPromptsForTests({});
    fx.link->Shutdown();
  }
  template <typename W = QWidget>
  W* Get(int id) const {
    // qobject_cast yields null both for an id the page does not know and for a control of another
    // type; the id is printed so the failing lookup can be found.
    auto* w = qobject_cast<W*>(page->Control(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  void Click(int id) const { QTest::mouseClick(Get(id), Qt::LeftButton); }
  // Select-all and Delete empty the field first, so the field ends up holding only `text` and not
  // the old value with the new one appended.
  void Type(int id, const QString& text) const {
    auto* edit = Get<QLineEdit>(id);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
};

// Runs `act` on the dialog of type D once it is the active modal window.
template <typename D>
void WhenOpens(std::function<void(D&)> act) {
  // WhenOpens must be called before the click that opens the box, because that click only returns
  // once the box has closed; the timer fires from inside the box's own event loop.
  auto* poll = new QTimer;
  // 3000 polls of 10 ms give the box about 30 seconds to open.
  auto left = std::make_shared<int>(3000);  // polls of 10 ms: a box that never opens fails
  QObject::connect(poll, &QTimer::timeout, [poll, act, left] {
    auto* box = qobject_cast<D*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      if (--*left > 0) return;
      poll->stop();
      poll->deleteLater();
      ADD_FAILURE() << "the box never opened";
      return;
    }
    // The poll stops before `act` runs, so an `act` that opens a nested box and waits in it is not
    // entered a second time.
    poll->stop();
    poll->deleteLater();
    act(*box);
    // An action cut short by a failed assertion must not leave the box waiting for ever.
    if (box->isVisible()) box->reject();
  });
  poll->start(10);
}

// The zone number goes in byte 6 and the key bytes are copied from byte 20 onward; the other
// leading bytes are fixed.
Report HotkeyFired(int zone, std::initializer_list<std::uint8_t> keys) {
  Report r = MakeReport({0xFD, 0xAB, 0x02, 0, 0x00, 0, static_cast<std::uint8_t>(zone)});
  std::copy(keys.begin(), keys.end(), r.begin() + 20);
  return r;
}

// Each coordinate is split low byte first, so only 16 bits of x and y are carried: 1000 becomes
// 0xE8, 0x03.
Report Position(int x, int y) {
  return MakeReport({0xFD, 0xAB, 0x02, 0, 0x01, 3, static_cast<std::uint8_t>(x & 0xFF),
                     static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(y & 0xFF),
                     static_cast<std::uint8_t>(y >> 8)});
}

TEST(HotkeyPageUi, FieldsAndLockFromTheFrame) {
  // `lock` is set in setUp, before the page is built, so the page reads it as it opens.
  PageRig rig(34, [](HotkeyTestFrame& f) { f.lock = 1; });
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kLeftCount)->text(), "17");
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kRightCount)->text(), "17");
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kGap)->text(), "0");
  EXPECT_EQ(rig.Get<QLabel>(Page::kLeftLabel)->text(), "left hotkey NO.");
  EXPECT_EQ(rig.Get<QLabel>(Page::kGapLabel)->text(), "hotkey interval(mm)");
  auto* lock = rig.Get<QCheckBox>(Page::kLock);
  EXPECT_EQ(lock->text(), "lock hotkey");
  EXPECT_TRUE(lock->isVisible());
  EXPECT_TRUE(lock->isChecked());
  EXPECT_EQ(rig.Get(Page::kLocate)->geometry(), QRect(61, 250, 128, 34));
  EXPECT_EQ(rig.Get(Page::kApply)->geometry(), QRect(92, 150, 75, 25));

  // A second rig, with no zones enabled and version bytes 0x42 and 0x00, checks that the lock box
  // is hidden for that firmware.
  PageRig old(0, [](HotkeyTestFrame& f) {
    f.versionHigh = 0x42;
    f.versionLow = 0x00;
  });
  EXPECT_FALSE(old.Get(Page::kLock)->isVisible()) << "4200 has no hotkey lock";
}

TEST(HotkeyPageUi, OutOfRangeCountsAreRefusedAtTheField) {
  PageRig rig;
  // 60 is above the field's 0–50 range.
  rig.Type(Page::kRightCount, "60");
  rig.Click(Page::kApply);
  ASSERT_EQ(rig.messages.size(), 1u);
  EXPECT_EQ(rig.messages[0], QStringLiteral("请输入一个 0 至 50 之间的整数。"));
  EXPECT_TRUE(rig.Get(Page::kRightCount)->hasFocus());
  // The refused value leaves the page state at its previous 17, with focus back on the field for
  // the user to retype.
  EXPECT_EQ(rig.page->Page().State().right, 17);

  rig.Type(Page::kRightCount, "10");
  rig.Click(Page::kApply);
  // The accepted value adds no second message.
  EXPECT_EQ(rig.messages.size(), 1u);
  EXPECT_EQ(rig.page->Page().State().right, 10);
}

TEST(HotkeyPageUi, TheFiredZoneIsPainted) {
  PageRig rig;
  // With 34 zones, 17 per side, zone 20 is row 20 − 17 = 3 of the right column.
  rig.fx.transport->Inject(HotkeyFired(20, {1, 0x01, 17, 0x06}));
  ASSERT_TRUE(WaitUntil([&] { return rig.page->Page().SelectedZone() == 20; }));
  const QImage image = rig.page->RenderPage();
  // Row 3 of the right column (17 zones of 27 pixels, 5 apart) is filled in the band colour.
  const int rowTop = 20 + 3 * 32;
  EXPECT_EQ(image.pixelColor(944, rowTop + 13), kBandColour);
  EXPECT_EQ(image.pixelColor(944, 20 + 13), QColor(Qt::white)) << "row 0 stays white";
  EXPECT_EQ(image.pixelColor(310, rowTop + 13), QColor(Qt::white)) << "left row 3 stays white";
  // The keys' text ends at the column, in its own colour.
  int textPixels = 0;
  // The columns x 600 to 923 lie left of the right column's sample at x 944; pixels in the key
  // text's colour range are counted across the row's height.
  for (int x = 600; x < 924; ++x) {
    for (int y = rowTop; y < rowTop + 30; ++y) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 120 && c.green() < 130 && c.blue() > 120) ++textPixels;
    }
  }
  EXPECT_GT(textPixels, 20);
}

TEST(HotkeyPageUi, SaveAndLoadThroughTheFileDialogs) {
  TempFolder dir;
  PageRig rig;
  rig.savePath = QString::fromStdString(dir.File("HotKey_IR-Frame.ini"));
  rig.Click(Page::kSave);
  // The name offered to the save dialog is checked exactly, with no extension.
  ASSERT_EQ(rig.proposed, (std::vector<QString>{"HotKey_IR-Frame"}));
  int lock = 0;
  ZoneArray zones{};
  ComboArray combos{};
  std::string error;
  ASSERT_TRUE(LoadHotKeyFile(rig.savePath.toStdString(), lock, zones, combos, error)) << error;
  // The default rig enables 34 zones, so index 33 is the last one enabled and index 34 the first
  // one disabled.
  EXPECT_EQ(zones[33].enable, 1);
  EXPECT_EQ(zones[34].enable, 0);

  rig.openPath = QString::fromStdString(dir.Write("notes.ini", "[Site]\nRoom=4\n"));
  rig.Click(Page::kLoad);
  ASSERT_EQ(rig.messages.size(), 1u);
  // A file without the hotkey content is refused with a message, and the frame's table keeps its
  // zones.
  EXPECT_TRUE(rig.messages[0].contains("not a HotKey file")) << rig.messages[0].toStdString();
  EXPECT_EQ(rig.frame.GetZone(33).rect.enable, 1) << "the frame's table is untouched";

  zones[40] = {1, 4, 4, 4, 4};  // a gap after 34: the frame then shows 34 zones
  ASSERT_TRUE(SaveHotKeyFile(dir.File("more.ini"), 0, zones, combos, error));
  rig.openPath = QString::fromStdString(dir.File("more.ini"));
  rig.Click(Page::kLoad);
  EXPECT_EQ(rig.frame.GetZone(40).rect, (HotKeyZone{1, 4, 4, 4, 4}));
  // Although zone 40 reaches the frame, the left count still reads 17 because of the gap.
  EXPECT_EQ(rig.Get<QLineEdit>(Page::kLeftCount)->text(), "17");
}

TEST(HotkeyPageUi, SlotAndKeyBoxesEditTheFramesKeys) {
  PageRig rig;
  bool checkedBox = false;
  // The config box's handler is registered before the Edit click, and the key box's handler is
  // registered inside it before the slot click, since each click blocks until its box closes.
  WhenOpens<CHotKeyConfigDlg>([&](CHotKeyConfigDlg& box) {
    EXPECT_EQ(box.size(), QSize(710, 690));
    // Left slots start at id 2074 and right slots at 2099; with 17 zones per side, offset 16 is
    // the last visible slot.
    EXPECT_TRUE(box.Slot(2074 + 16)->isVisible());
    EXPECT_FALSE(box.Slot(2074 + 17)->isVisible()) << "17 left slots";
    EXPECT_FALSE(box.Slot(2099 + 17)->isVisible());
    EXPECT_EQ(box.Slot(2099)->text(), QString::fromStdString("01   " + KeyName(15 + 17)));
    WhenOpens<CHotKeyCodeDlg>([&](CHotKeyCodeDlg& keys) {
      EXPECT_EQ(keys.size(), QSize(450, 500));
      EXPECT_EQ(keys.KeyList()->rowCount(), 84);
      EXPECT_EQ(keys.KeyList()->item(83, 1)->text(), "0x53");
      // kSlot1 + 1 is the key box's second slot; clicking it makes it the current slot, which is
      // reported as 2.
      auto* slot2 = keys.Control(CHotKeyCodeDlg::kSlot1 + 1);
      QTest::mouseClick(slot2, Qt::LeftButton);
      ASSERT_EQ(keys.Selection().CurrentSlot(), 2);
      QTableWidget* list = keys.KeyList();
      list->scrollToItem(list->item(17, 0));
      const QPoint cell = list->visualItemRect(list->item(17, 2)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
      // A single click selects the row; the double-click puts that row's key into the current
      // slot.
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell);
      EXPECT_EQ(qobject_cast<QLineEdit*>(slot2)->text(), "C");
      QTest::mouseClick(keys.Control(CHotKeyCodeDlg::kOk), Qt::LeftButton);
    });
    QTest::mouseClick(box.Slot(2074 + 2), Qt::LeftButton);
    EXPECT_EQ(box.Slot(2074 + 2)->text(), QString::fromStdString("03   " + KeyName(17) + " + C"));
    checkedBox = true;
    // ControlName(1) is the button that sends the edited keys: one store follows it, whereas
    // ControlName(2) below adds none.
    QTest::mouseClick(box.findChild<CMybutton*>(CMybutton::ControlName(1)), Qt::LeftButton);
  });
  rig.Click(Page::kEditKeys);
  EXPECT_TRUE(checkedBox);
  // Slot 2074 + 2 is zone index 2, shown with the number 03; its keys become the first key
  // followed by the C entry.
  EXPECT_EQ(rig.frame.GetZone(2).keys, (std::array<std::uint8_t, 8>{17, 0x06, 17, 0x06}));
  EXPECT_EQ(rig.frame.stores, (std::vector<int>{1}));

  // Cancel in the box sends no key.
  WhenOpens<CHotKeyConfigDlg>([](CHotKeyConfigDlg& box) {
    QTest::mouseClick(box.findChild<CMybutton*>(CMybutton::ControlName(2)), Qt::LeftButton);
  });
  rig.Click(Page::kEditKeys);
  EXPECT_EQ(rig.frame.stores.size(), 1u);
}

TEST(HotkeyPageUi, LocatingByFourTouches) {
  PageRig rig;
  // Two zones a side give four zones, indices 0 to 3.
  rig.Type(Page::kLeftCount, "2");
  rig.Type(Page::kRightCount, "2");
  rig.Click(Page::kLocate);
  CHotKeyCalDlg* view = rig.page->CalibrationView();
  ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(view->geometry(), QRect(QPoint(0, 0), screen.size()));
  const int x = (screen.width() - 152) / 2;
  const int y = (screen.height() - 52) / 2;
  // The Exit and Reset buttons sit 120 pixels either side of the screen's centred 152 × 52 box.
  EXPECT_EQ(view->Button(CHotKeyCalDlg::kExit)->geometry(), QRect(x - 120, y, 152, 52));
  EXPECT_EQ(view->Button(CHotKeyCalDlg::kReset)->geometry(), QRect(x + 120, y, 152, 52));
  EXPECT_TRUE(view->MeasuringTimerActive());

  // The first position answers the first point, and the view then waits for the left bottom point.
  rig.fx.transport->Inject(Position(100, 1000));
  ASSERT_TRUE(
      WaitUntil([&] { return view->Calibration().View().state == ZoneCalState::kWaitLeftBottom; }));
  const QImage shown = view->Render();
  EXPECT_EQ(shown.pixelColor(90, 80), kBandColour) << "the top end's dot";
  for (auto [px, py] : {std::pair{120, 200}, {1900, 990}, {1880, 210}}) {
    rig.fx.transport->Inject(Position(px, py));
  }
  // Timer 1 computes and writes the zones, then the view leaves.
  ASSERT_TRUE(WaitUntil([&] { return !view->isVisible(); }));
  EXPECT_EQ(rig.frame.GetZone(0).rect, (HotKeyZone{1, 0, 1000, 110, 600})) << "no gap";
  EXPECT_EQ(rig.frame.GetZone(3).rect, (HotKeyZone{1, 1890, 600, 5188, 210}));
  // Zone 4 is cleared to the default zone, so the 34 zones enabled before are reduced to the four
  // just placed.
  EXPECT_EQ(rig.frame.GetZone(4).rect, HotKeyZone{});
  EXPECT_FALSE(view->MeasuringTimerActive());
}

TEST(HotkeyPageUi, EscapeLeavesTheCalibration) {
  PageRig rig;
  rig.Click(Page::kLocate);
  CHotKeyCalDlg* view = rig.page->CalibrationView();
  ASSERT_TRUE(WaitUntil([&] { return view->isVisible(); }));
  // Escape closes the view without going through the zone computation.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  ASSERT_FALSE(rig.frame.touchModes.empty());
  // On leaving, the frame is sent touch mode 0xFF and reporting 0.
  EXPECT_EQ(rig.frame.touchModes.back(), 0xFF);
  EXPECT_EQ(rig.frame.reporting.back(), 0);
  EXPECT_EQ(rig.frame.GetZone(0).rect.enable, 1) << "nothing written";
}

TEST(HotkeyPageUi, TheMainWindowsButtonReadsTheFrameFirst) {
  testing::MainWindowRig rig;
  // 1057 is the id of the main window's hotkey button.
  QTest::mouseClick(rig.window->Button(1057), Qt::LeftButton);
  CHotKeySetUpDlg* page = rig.window->Hotkeys();
  ASSERT_TRUE(WaitUntil([&] { return page->isVisible(); }));
  // The virtual frame has no hotkey table: the defaults.
  EXPECT_EQ(qobject_cast<QLineEdit*>(page->Control(Page::kLeftCount))->text(), "17");
  EXPECT_EQ(page->Page().Info().modelText, rig.window->Hotkeys()->Page().Info().modelText);
  // A non-empty version text shows the page read the frame's information before it was shown.
  EXPECT_FALSE(page->Page().Info().versionText.empty()) << "the frame was asked";
}

}  // namespace
}  // namespace ostrel::ui
