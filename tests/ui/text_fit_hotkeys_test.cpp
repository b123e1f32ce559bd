// Every text of the hotkey windows fits its place: the page with the longest key combination
// fired in either column, the slot box and the key box full of the longest key names, and the
// position calibration with the widest coordinates, at both ends of its zone counts.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "hotkeys/frame_ops.h"
#include "hotkeys/key_table.h"
#include "link/errors.h"
#include "text_fit.h"
#include "ui/hotkeys/CHotKeyCalDlg.h"
#include "ui/hotkeys/CHotKeyCodeDlg.h"
#include "ui/hotkeys/CHotKeyConfigDlg.h"
#include "ui/hotkeys/CHotKeySetUpDlg.h"
#include "ui/shell/CMybutton.h"
#include "ui/shell/drawing.h"
#include "wait.h"

namespace ostrel {
namespace {

using namespace testing::text_fit;
using testing::WaitUntil;

// The four keys whose names are widest in `font`, widest first.
KeyCombo WidestKeys(const QFont& font) {
  std::vector<KeyRow> rows(KeyNameTable().begin() + 1, KeyNameTable().end());
  const QFontMetricsF m(font);
  std::sort(rows.begin(), rows.end(), [&](const KeyRow& a, const KeyRow& b) {
    return m.horizontalAdvance(QString::fromUtf8(a.name)) >
           m.horizontalAdvance(QString::fromUtf8(b.name));
  });
  KeyCombo combo;
  for (std::size_t k = 0; k < kKeysPerCombo; ++k) combo.keys[k] = KeyFromRow(rows[k].index);
  return combo;
}

TEST_P(TextFitHotkeys, PageWithTheWidestCombinationFired) {
  FitRig rig("hotkeys");
  QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
  ui::CHotKeySetUpDlg& page = *rig.window->Hotkeys();
  ASSERT_EQ(page.Page().State().left, 12);
  const KeyCombo widest = WidestKeys(ui::GuiFont(26, true));
  const std::shared_ptr<vf::VirtualFrame> frame = rig.control.Frame();
  // Zone 0 tops the left column, zone 23 ends the right one.
  for (int zone : {0, 23}) {
    ASSERT_EQ(WriteKeys(*rig.device, zone, widest), kOk);
    const std::optional<vf::GlassPoint> at = frame->HotkeyZonePoint(zone);
    ASSERT_TRUE(at);
    const int id = frame->PutFinger(*at).value();
    ASSERT_TRUE(WaitUntil([&] { return page.Page().SelectedZone() == zone; })) << zone;
    frame->LiftFinger(id);
    ASSERT_TRUE(WaitUntil([&] { return frame->FingersIdle(); }));
    ASSERT_TRUE(page.Page().Preview().firedText);
    rig.CheckPage(&page, "hotkey page, zone " + std::to_string(zone) + " fired");
  }
  // The widest counts the fields take.
  for (int control : {ui::CHotKeySetUpDlg::kLeftCount, ui::CHotKeySetUpDlg::kRightCount,
                      ui::CHotKeySetUpDlg::kGap}) {
    qobject_cast<QLineEdit*>(page.Control(control))->setText(QStringLiteral("100"));
  }
  rig.CheckPage(&page, "hotkey page, widest counts");
  EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
}

TEST_P(TextFitHotkeys, SlotBoxFullOfTheWidestKeys) {
  std::vector<std::string> problems;
  ComboArray combos{};
  combos.fill(WidestKeys(ui::GuiFont(18)));
  ui::CHotKeyConfigDlg box(25, 25, combos, nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  ASSERT_TRUE(box.Slot(ui::CHotKeyConfigDlg::kFirstRightSlot + 24)->isVisible());
  CheckControls(&box, "slot box", problems);
  CheckPainted(PaintedBy(&box), &box, "slot box", problems);
  EXPECT_TRUE(problems.empty()) << Join(problems);
}

TEST_P(TextFitHotkeys, KeyBoxWithTheWidestKeys) {
  std::vector<std::string> problems;
  ui::CHotKeyCodeDlg box(WidestKeys(ui::GuiFont(18)), nullptr);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  CheckControls(&box, "key box", problems);
  CheckPainted(PaintedBy(&box), &box, "key box", problems);
  // Every cell of the list, and the headers, within its column.
  auto* list = qobject_cast<QTableWidget*>(box.Control(ui::CHotKeyCodeDlg::kKeyList));
  ASSERT_NE(list, nullptr);
  const QFontMetricsF m(list->font());
  const auto room = [&](int column) {
    // The view's own margins: a few pixels each side of the text.
    return list->columnWidth(column) -
           2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
  };
  for (int c = 0; c < list->columnCount(); ++c) {
    const QString header = list->horizontalHeaderItem(c)->text();
    if (QFontMetricsF(list->horizontalHeader()->font()).horizontalAdvance(header) > room(c)) {
      problems.push_back("header \"" + Str(header) + "\" is wider than its column");
    }
    for (int r = 0; r < list->rowCount(); ++r) {
      const QString text = list->item(r, c)->text();
      if (m.horizontalAdvance(text) > room(c)) {
        problems.push_back("row " + std::to_string(r) + " \"" + Str(text) + "\" needs " +
                           std::to_string(m.horizontalAdvance(text)) + " of " +
                           std::to_string(room(c)));
      }
    }
  }
  const int columns = list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2);
  if (columns > list->viewport()->width()) {
    problems.push_back("the columns need " + std::to_string(columns) + " of the list's " +
                       std::to_string(list->viewport()->width()));
  }
  EXPECT_TRUE(problems.empty()) << Join(problems);
}

// Shown by "定位" with the largest counts the frame holds and with one zone a side, each end
// touched at the frame's far corner (the widest coordinates).
TEST_P(TextFitHotkeys, PositionCalibrationWithTheWidestCoordinates) {
  for (const auto& [left, right] : {std::pair{25, 25}, std::pair{1, 1}, std::pair{0, 50}}) {
    FitRig rig;
    QTest::mouseClick(rig.window->Button(kButtonHotkeys), Qt::LeftButton);
    ui::CHotKeyCalDlg& view = *rig.window->Hotkeys()->CalibrationView();
    ASSERT_EQ(view.StartZoneCalibration(0, right, left, 100), kOk);
    ASSERT_TRUE(view.isVisible());
    for (int end = 0; end < 4; ++end) view.Calibration().OnPosition(3, 0xFFFFFFFFu);
    const std::string where =
        "position calibration " + std::to_string(left) + "+" + std::to_string(right);
    CheckControls(&view, where, rig.problems);
    TextWatch watch;
    view.Render();
    CheckPainted(watch.Texts(), &view, where, rig.problems);
    EXPECT_FALSE(watch.Texts().empty());
    view.Calibration().ExitZoneCalibration();
    EXPECT_TRUE(rig.problems.empty()) << Join(rig.problems);
  }
}

OSTREL_FIT_IN_BOTH_LANGUAGES(TextFitHotkeys);

}  // namespace
}  // namespace ostrel
